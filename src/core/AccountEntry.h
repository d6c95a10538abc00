#pragma once

#include <string>

// A new account as typed in the registration dialog: GBK texts, untrimmed; sex is "1" or "0".
struct AccountEntry
{
    std::string name;
    std::string password;
    std::string sex;
    std::string age;
    std::string area;
    std::string qq;
    std::string phone;
    std::string mail;
};

// What registering an account comes to; the registration dialog words each.
enum class RegisterOutcome {
    Registered, // also when an earlier try of this very account turned out stored
    Failed,     // a statement failed, or an earlier try could not be settled
    NameTaken,
    NotStored, // the account's own write failed
};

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

#pragma once

#include <optional>
#include <string>
#include <string_view>

class DbSession;
struct Profile;

// The text of the profile box "用户信息" for name. GBK, one line a field, the sex line only
// for "1" (男) and "0" (女).
std::string ProfileText(std::string_view name, const Profile& profile);

// The profile box's text for name as stored now: none when the statement fails or no
// account has that name (removed since it logged in), which the window tells alike.
std::optional<std::string> ReadProfileText(DbSession& db, const std::string& name);

#pragma once

#include "core/EntryOpening.h"
#include "db/Statements.h"

#include <string>
#include <string_view>

class DbSession;

// Whether a user's score lets them open an entry that needs requiredScore.
constexpr bool ScoreAllows(int score, int requiredScore)
{
    return score >= requiredScore;
}

using Activation = EntryOpening;

// Looks up the entry with this title; a video is opened only when user's score reaches the
// score it needs, read after the entry.
Activation Activate(DbSession& db, ListKind list, std::string_view title, std::string_view user);

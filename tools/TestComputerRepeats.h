#pragma once

#include "wire/control/ControlMessage.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::testcomputer {

class ControlTalk;

/// One message kind a computer sends again and again in a state where the display refuses,
/// ignores, drops or declines it, or two of them in turn: what a computer that misbehaves (or
/// means harm) does to the display's log and its work.
struct RepeatedMessages {
    /// The name the command line gives it.
    std::string_view name;
    /// Why the display does not take it, in a few words.
    std::string_view state;
    /// The features the greeting names for it (the rest are not agreed).
    std::vector<std::string_view> features;
    /// The message sent the `index`th time (from 0).
    wire::ControlMessage (*message)(int index);
};

/// Every kind the table holds, in the order `--repeat` lists them.
const std::vector<RepeatedMessages>& repeatedMessageTable();
/// The table's row of that name; none for any other.
const RepeatedMessages* repeatedMessages(std::string_view name);

/// What the command line asks: the row, and how often or how long.
struct RepeatPlan {
    std::optional<std::string> name;
    int count = 10'000;
    /// Instead of `count`: send for this many seconds.
    std::optional<int> seconds;
};

/// Sends the plan's messages back to back (a breath of 10 ms every 64, so that the display's
/// mailbox keeps up, as a computer's own sending would), reading what the display says between
/// them; prints how many went and whether the display kept the connection. The exit status.
int sendRepeats(const RepeatPlan& plan, ControlTalk& talk);

} // namespace ov::testcomputer

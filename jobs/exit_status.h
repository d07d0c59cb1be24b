// The exit statuses of the executable's worker role, one meaning each.
//
// A worker reports every failure of its work inside its output file and ends with
// Ok; the window treats any other status, or Ok without an output file, as an
// abnormal end and quotes the number in its message. The numbers are part of what
// the window and the tests read, so each keeps its value.
#pragma once

namespace jobs {

enum class ExitStatus : int {
    Ok = 0,
    UnknownWorker = 2,     // the name after --worker is not in the worker table
    InputUnreadable = 3,   // in.json missing, broken, not an object, or a member of another type
    OutputUnwritable = 4,  // out.json could not be written
    MissingArguments = 5,  // fewer job arguments than the worker needs
};

constexpr int exit_code(ExitStatus status) {
    return static_cast<int>(status);
}

}  // namespace jobs

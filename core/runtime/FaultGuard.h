#pragma once
// The one guard for faults at the program's boundaries (event dispatch, thread
// hand-over, the application's notify): runs a callable, and whatever it raises is
// logged with where it happened and dropped. Nothing else catches to keep going.

#include <exception>
#include <string_view>
#include <utility>

// Logs a fault caught at a boundary: where, what it concerned (a listener's name, may be
// empty) and the exception's text (null: not a std::exception). Never raises.
void ReportFault(std::string_view where, std::string_view subject, const char *what) noexcept;

// Runs fn; returns true when it completed, false when it raised (and the fault was
// reported). Never rethrows.
template <typename Fn>
bool RunGuarded(std::string_view where, std::string_view subject, Fn &&fn) noexcept
{
    try {
        std::forward<Fn>(fn)();
        return true;
    } catch (const std::exception &error) {
        ReportFault(where, subject, error.what());
    } catch (...) {
        ReportFault(where, subject, nullptr);
    }
    return false;
}

template <typename Fn>
bool RunGuarded(std::string_view where, Fn &&fn) noexcept
{
    return RunGuarded(where, std::string_view(), std::forward<Fn>(fn));
}

/*
 * Hands each event line to one process-wide sink, syslog unless another is installed. Installing
 * and reading the sink share a mutex held only for the swap or the copy.
 */
#include "docstore/event_log.h"

#include <syslog.h>

#include <mutex>

namespace docstore {

namespace {

void WriteToSyslog(const std::string& line) {
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("tamix-launcher", LOG_PID, LOG_USER); });
    syslog(LOG_USER | LOG_ERR, "%s", line.c_str());
}

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

EventLogSink& CurrentSink() {
    static EventLogSink sink = WriteToSyslog;
    return sink;
}

}  // namespace

EventLogSink SetEventLogSink(EventLogSink sink) {
    std::lock_guard lock(SinkMutex());
    EventLogSink previous = std::move(CurrentSink());
    CurrentSink() = sink ? std::move(sink) : EventLogSink(WriteToSyslog);
    return previous;
}

void WriteEventLog(const std::string& line) {
    // Copied under the lock and called outside it, so a sink may itself log or install another
    // sink without deadlocking.
    EventLogSink sink;
    {
        std::lock_guard lock(SinkMutex());
        sink = CurrentSink();
    }
    sink(line);
}

}  // namespace docstore

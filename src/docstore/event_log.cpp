#include "docstore/event_log.h"

#include <mutex>

#include "base/system_log.h"

namespace docstore {

namespace {

std::mutex& SinkMutex() {
    static std::mutex mutex;
    return mutex;
}

EventLogSink& CurrentSink() {
    static EventLogSink sink = base::WriteSystemLog;
    return sink;
}

}  // namespace

EventLogSink SetEventLogSink(EventLogSink sink) {
    std::lock_guard lock(SinkMutex());
    EventLogSink previous = std::move(CurrentSink());
    CurrentSink() = sink ? std::move(sink) : EventLogSink(base::WriteSystemLog);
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

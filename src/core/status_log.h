#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "controls/color.h"
#include "controls/event.h"
#include "core/subsystem_links.h"
#include "platform/clock.h"
#include "platform/regular_files.h"

namespace controls {
class RichTextBox;
class CheckBox;
class ComboBox;
}  // namespace controls

namespace tamix {

class LauncherState;

// The log box's RTF text is kept at most this long.
constexpr size_t kLogBoxLimit = 25000;

// One coloured piece of a log line.
struct LogPiece {
    controls::Color Color;
    std::string Text;
};

// Colours of the log: the time stamp, and the message by kind (anything but 0..2 draws as Extra).
constexpr controls::Color kTimeStampColor{0, 0, 128};
controls::Color LogKindColor(int kind);

// "YYYY-MM-DD HH:MM:SS"
std::string DateTimeText(const platform::LocalTime& t);
// ISO 8601 local date-time, "YYYY-MM-DDTHH:MM:SS", for scripts.
std::string IsoDateTimeText(const platform::LocalTime& t);
// YYYYMMDDHHNNSS as a number.
double DateStampOf(const platform::LocalTime& t);

// Removes count + 1 of the oldest lines from RTF text, never touching its first six lines (the
// header); stops early when no line is left behind them. Returns how many lines went.
int TrimLogBox(std::string& rtf, int count);

// The status log: the coloured lines of RTLog and the optional daily log file.
class StatusLog : public StatusLogSink {
  public:
    explicit StatusLog(LauncherState& state);

    // Appends data to the file at path, all of it or nothing.
    using LogFileWriter =
        std::function<platform::FileOutcome(const std::string& path, std::string_view data)>;

    // Never fails towards the caller. The first failed log-file write of a streak is said once as an
    // Error entry, and the first write that works again once more.
    void AddLogEntry(const std::string& text, int kind) override;
    void AppendLogLine(int kind, const std::vector<LogPiece>& pieces);

    // WriteLog and WriteMode.
    std::vector<SettingRow> SettingRows();

    // The daily log file is written for the rest of this run even while WLog is off; WLog and its
    // saved value stay as they are. False when WLog was on already.
    bool WriteLogFileThisRun();

    // Where the daily file's lines go; platform::AppendToFile unless replaced.
    void UseLogFileWriter(LogFileWriter writer);

    double DateStamp();
    // AppFolder, the separator and YYYYMMDD.log for the given moment.
    std::string LogFilePath(const platform::LocalTime& t) const;

    // Raised after every entry with its kind and the line as the log file gets it (no line end).
    controls::Event<int, const std::string&> EntryAdded;

  private:
    platform::LocalTime Now();
    void AppendLine(int kind, const std::vector<LogPiece>& pieces, const platform::LocalTime& now);
    // The entry to add about the write, if any.
    std::string WriteLogFile(const std::string& line, const platform::LocalTime& t, int& kind);

    LauncherState& state_;
    controls::RichTextBox* box_ = nullptr;
    controls::CheckBox* writeLog_ = nullptr;
    controls::ComboBox* level_ = nullptr;
    bool logFileThisRun_ = false;
    std::string refusedLogFile_;   // the day's file that was found not to be a regular file
    bool logFileFailing_ = false;  // the last write failed and was said
    LogFileWriter writer_;
};

}  // namespace tamix

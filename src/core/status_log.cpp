#include "core/status_log.h"

#include <cstdio>
#include <utility>

#include "base/files.h"
#include "base/text.h"
#include "controls/check_box.h"
#include "controls/form.h"
#include "controls/list_controls.h"
#include "controls/rich_text_box.h"
#include "core/launcher_state.h"
#include "core/settings_store.h"
#include "platform/platform.h"
#include "platform/system_names.h"

namespace tamix {

controls::Color LogKindColor(int kind) {
    switch (kind) {
        case Info:
            return controls::Color{0, 128, 0};
        case Warning:
            return controls::Color{255, 128, 0};
        case Error:
            return controls::Color{255, 0, 0};
        default:
            return controls::Color{0, 0, 192};
    }
}

std::string DateTimeText(const platform::LocalTime& t) {
    return base::DateTimeText(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
}

std::string IsoDateTimeText(const platform::LocalTime& t) {
    std::string text = DateTimeText(t);
    if (text.size() > 10 && text[10] == ' ') {
        text[10] = 'T';
    }
    return text;
}

double DateStampOf(const platform::LocalTime& t) {
    // The 100.0 factors keep the sum in double, since fourteen digits overflow a 32-bit int;
    // 2024-03-05 07:08:09 gives 20240305070809, still exact in a double.
    return ((((t.Year * 100.0 + t.Month) * 100.0 + t.Day) * 100.0 + t.Hour) * 100.0 + t.Minute) * 100.0 +
           t.Second;
}

int TrimLogBox(std::string& rtf, int count) {
    int removed = 0;
    while (count >= 0) {
        size_t head = 0;
        for (int line = 0; line < 6; ++line) {
            const size_t end = rtf.find("\r\n", head);
            if (end == std::string::npos) {
                return removed;  // no complete header: nothing may go
            }
            head = end + 2;
        }
        if (rtf.find("\r\n", head) == std::string::npos) {
            return removed;
        }
        // Searching from head + 1 skips a break standing right at head, so an empty line goes
        // together with the line after it and counts as one.
        const size_t end = rtf.find("\r\n", head + 1);
        if (end == std::string::npos) {
            return removed;
        }
        rtf.erase(head, end + 2 - head);
        ++removed;
        --count;
    }
    return removed;
}

StatusLog::StatusLog(LauncherState& state) : state_(state) {
    controls::Form& form = state_.Form();
    box_ = dynamic_cast<controls::RichTextBox*>(form.Find("RTLog"));
    writeLog_ = dynamic_cast<controls::CheckBox*>(form.Find("WLog"));
    level_ = dynamic_cast<controls::ComboBox*>(form.Find("LogH"));
}

platform::LocalTime StatusLog::Now() {
    return state_.Services().clock.Now();
}

double StatusLog::DateStamp() {
    return DateStampOf(Now());
}

std::string StatusLog::LogFilePath(const platform::LocalTime& t) const {
    char day[16];
    std::snprintf(day, sizeof day, "%04d%02d%02d", t.Year, t.Month, t.Day);
    return platform::JoinPath(state_.AppFolder(), std::string(day) + ".log");
}

std::vector<SettingRow> StatusLog::SettingRows() {
    std::vector<SettingRow> rows;
    // Both controls must exist here, and the rows keep references to them, so the rows must not be
    // used after the controls are gone.
    controls::CheckBox& writeLog = *writeLog_;
    rows.push_back({"WriteLog", "0", writeLog.FullName(),
                    [&writeLog](const std::string& value) { writeLog.Value(CheckValueOf(value)); },
                    [&writeLog] { return std::string(CheckText(writeLog)); }});
    controls::ComboBox& level = *level_;
    rows.push_back({"WriteMode", "0", level.FullName(),
                    [&level](const std::string& value) {
                        level.ListIndex(ListIndexOf(value, level.ListCount(), 0, true));
                    },
                    [&level] { return std::to_string(level.ListIndex()); }});
    return rows;
}

bool StatusLog::WriteLogFileThisRun() {
    // Read before the flag is set; a second call finds the flag and returns false even with WLog
    // off.
    const bool wasOn = logFileThisRun_ || (writeLog_ != nullptr && writeLog_->Value() == 1);
    logFileThisRun_ = true;
    return !wasOn;
}

void StatusLog::AddLogEntry(const std::string& text, int kind) {
    // One reading of the clock gives both the line's time and the file's day.
    const platform::LocalTime now = Now();
    AppendLine(
        kind, {LogPiece{kTimeStampColor, DateTimeText(now) + ": "}, LogPiece{LogKindColor(kind), text}}, now);
}

void StatusLog::AppendLogLine(int kind, const std::vector<LogPiece>& pieces) {
    AppendLine(kind, pieces, Now());
}

void StatusLog::AppendLine(int kind, const std::vector<LogPiece>& pieces, const platform::LocalTime& now) {
    std::string line;
    if (box_ != nullptr) {
        if (box_->RtfLength() > kLogBoxLimit) {
            std::string rtf = box_->TextRTF();
            int trims = 0;
            while (rtf.size() > kLogBoxLimit && TrimLogBox(rtf, 2) > 0) {
                ++trims;
            }
            if (trims > 0) {
                box_->TextRTF(rtf);
            }
        }
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        const bool last = i + 1 == pieces.size();
        if (box_ != nullptr) {
            box_->AppendText(last ? pieces[i].Text + "\r\n" : pieces[i].Text, pieces[i].Color);
        }
        line += pieces[i].Text;
    }
    const bool fileOn = logFileThisRun_ || (writeLog_ != nullptr && writeLog_->Value() == 1);
    std::string said;
    int saidKind = Error;
    if (fileOn && level_ != nullptr && kind >= level_->ListIndex()) {
        said = WriteLogFile(line, now, saidKind);
    }
    EntryAdded(kind, line);
    // Said after the entry itself, so every reader sees the entry first.
    if (!said.empty()) {
        AddLogEntry(said, saidKind);
    }
}

void StatusLog::UseLogFileWriter(LogFileWriter writer) {
    writer_ = std::move(writer);
}

std::string StatusLog::WriteLogFile(const std::string& line, const platform::LocalTime& t, int& kind) {
    const std::string path = LogFilePath(t);
    const std::string text = line + std::string(platform::kTextLineEnd);
    const platform::FileOutcome outcome = writer_ ? writer_(path, text) : platform::AppendToFile(path, text);
    kind = Error;
    // A link planted in the root in place of the day's file is said once for that file.
    if (outcome.Refused) {
        if (refusedLogFile_ == path) {
            return {};
        }
        refusedLogFile_ = path;
        return "The log file " + path + " is not written: " + outcome.Reason;
    }
    // A full disk fails every entry until space comes back: said at its first and its last.
    if (!outcome.Ok) {
        if (logFileFailing_) {
            return {};
        }
        logFileFailing_ = true;
        return "Could not write the log file " + path + ": " + outcome.Reason;
    }
    if (logFileFailing_) {
        logFileFailing_ = false;
        kind = Info;
        return "The log file " + path + " is written again";
    }
    return {};
}

}  // namespace tamix

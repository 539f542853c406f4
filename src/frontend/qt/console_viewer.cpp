/*
 * Keeps one read-only window per capture file and fills it by polling that file while the window
 * is followed. A console handle leads to a capture file and the file to its window, so showing,
 * hiding and looking up by handle go through both maps. Each poll reads the bytes past a stored
 * offset, passes them through the line assembler and shows the finished lines, then the unfinished
 * one as the last text block. Offset, assembler and shown text belong together, so starting over
 * resets all three.
 */
#include "frontend/qt/console_viewer.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>
#include <fstream>

#include "frontend/qt/lamp_pictures.h"
#include "frontend/qt/window_geometry.h"
#include "platform/console_capture.h"
#include "platform/regular_files.h"

namespace tamix {

namespace {

constexpr int kPollMs = 250;
// Limits the first read and also the gap a later poll will catch up on.
constexpr int64_t kFirstReadBytes = 256 * 1024;
constexpr int kMaxLines = 5000;
constexpr size_t kReadChunk = 64 * 1024;
// A line is shown up to this; the window shows a line's start, so the rest goes unread into memory.
constexpr size_t kMaxLineBytes = 16 * 1024;

}  // namespace

void ConsoleLineAssembler::Feed(std::string_view bytes, std::vector<std::string>& finished) {
    for (char c : bytes) {
        // The flag outlives the call, so a CR at the end of one chunk is still decided by the
        // first byte of the next. "10%\r20%\n" gives the single line "20%", while "10%\r\n" gives
        // "10%".
        if (carriageReturn_) {
            carriageReturn_ = false;
            if (c != '\n') {
                pending_.clear();
            }
        }
        if (c == '\n') {
            finished.push_back(std::move(pending_));
            // A moved-from string has no guaranteed content, so it is emptied before the next line
            // starts.
            pending_.clear();
        } else if (c == '\r') {
            // Decided by the next byte: CR LF ends the line, a bare CR rewrites it.
            carriageReturn_ = true;
        } else if (pending_.size() < kMaxLineBytes) {
            pending_ += c;
        }
    }
}

void ConsoleLineAssembler::Reset() {
    pending_.clear();
    carriageReturn_ = false;
}

ConsoleWindowView::ConsoleWindowView(std::string captureFile, const QString& title)
    : captureFile_(std::move(captureFile)) {
    setWindowTitle(title);
    setWindowIcon(LauncherIcon());
    setReadOnly(true);
    setUndoRedoEnabled(false);
    // Past this count the text document drops its oldest lines by itself.
    setMaximumBlockCount(kMaxLines);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Text, QColor(192, 192, 192));
    setPalette(p);
    resize(680, 340);
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
}

void ConsoleWindowView::Follow(bool on) {
    if (on) {
        // Reads at once, so the window does not stay stale until the first timer tick. Stopping
        // leaves the offset alone, and the next start goes on from there.
        Poll();
        poll_.start();
    } else {
        poll_.stop();
    }
}

void ConsoleWindowView::Poll() {
    // A link or FIFO planted in the root in place of the capture shows nothing (and never blocks).
    if (!platform::IsRegularFile(captureFile_)) {
        return;
    }
    std::ifstream in(captureFile_, std::ios::binary);
    if (!in) {
        return;
    }
    in.seekg(0, std::ios::end);
    // The size is taken once and bounds the loop below; bytes the server appends meanwhile wait
    // for the next poll.
    const int64_t size = in.tellg();
    if (size < 0) {
        return;
    }
    bool skipPartialLine = false;
    // With offset 100000 and size 400000 the gap of 300000 exceeds 262144, so reading restarts at
    // 137856, probably inside a line, and the text up to the next line feed is dropped. A first
    // read of a 1000-byte file starts at 0 and drops nothing.
    if (offset_ < 0 || size < offset_ || size - offset_ > kFirstReadBytes) {
        // First read, the file was replaced, or more came than the window would show: start over
        // near its end, never reading all of it.
        clear();
        assembler_.Reset();
        offset_ = std::max<int64_t>(0, size - kFirstReadBytes);
        skipPartialLine = offset_ > 0;
    }
    if (size == offset_) {
        return;
    }
    in.seekg(offset_);
    std::vector<std::string> lines;
    std::string chunk(kReadChunk, '\0');
    while (offset_ < size) {
        const auto want = static_cast<std::streamsize>(std::min<int64_t>(kReadChunk, size - offset_));
        in.read(chunk.data(), want);
        const std::streamsize got = in.gcount();
        // The offset grows only by what was really read, so after a failed read the next poll
        // tries the rest again.
        if (got <= 0) {
            break;
        }
        std::string_view read(chunk.data(), static_cast<size_t>(got));
        if (skipPartialLine) {
            const size_t eol = read.find('\n');
            if (eol == std::string_view::npos) {
                offset_ += got;
                continue;
            }
            read.remove_prefix(eol + 1);
            skipPartialLine = false;
        }
        assembler_.Feed(read, lines);
        offset_ += got;
    }
    // Called even when no line was finished, since the unfinished line may have changed.
    Show(lines);
}

void ConsoleWindowView::Show(std::vector<std::string> lines) {
    // A start line begins the output of the process now running: what came before is an earlier run's.
    const auto start = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) {
        return platform::IsCaptureStartLine(line);
    });
    if (start != lines.rend()) {
        // base() of the reverse iterator points just past the match, so the start line goes too:
        // A, start, B, start, C leaves only C.
        lines.erase(lines.begin(), start.base());
        clear();
    }
    QScrollBar* bar = verticalScrollBar();
    // Must be asked before the text changes, because inserting lines moves the maximum. A reader
    // who scrolled up is not pulled back to the end.
    const bool atEnd = bar->value() == bar->maximum();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // The last block always holds the line being written; replace it with its new state.
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    // If the last block shows "Load 10%" and the line has since finished as "Load 100%", the old
    // text goes, the full line takes its place and a new block opens for the pending text.
    cursor.removeSelectedText();
    for (const std::string& line : lines) {
        cursor.insertText(QString::fromStdString(line));
        cursor.insertBlock();
    }
    cursor.insertText(QString::fromStdString(assembler_.Pending()));
    if (atEnd) {
        bar->setValue(bar->maximum());
    }
}

void ConsoleWindowView::closeEvent(QCloseEvent* event) {
    // The base class decides first; a refused close keeps the window following its file.
    QPlainTextEdit::closeEvent(event);
    if (!event->isAccepted()) {
        return;
    }
    Follow(false);
    if (closedByOperator) {
        closedByOperator();
    }
}

QtConsoleViewer::QtConsoleViewer() = default;
QtConsoleViewer::~QtConsoleViewer() = default;

void QtConsoleViewer::Show(uint32_t window, const std::string& captureFile, const std::string& title) {
    // Older handles of the same file stay in the map and still lead to the same window.
    fileOfWindow_[window] = captureFile;
    Entry& entry = views_[captureFile];
    entry.executable = title;
    if (!entry.view) {
        entry.view = std::make_unique<ConsoleWindowView>(captureFile, QString::fromStdString(title));
        entry.view->setObjectName(QString("console%1").arg(window));
        // Looks the executable up when the window closes, so a name given by a later Show is the
        // one reported.
        entry.view->closedByOperator = [this, captureFile] { Notify(views_[captureFile].executable, true); };
    }
    const std::string name = installationName_ ? installationName_() : std::string();
    entry.view->setWindowTitle(
        QString::fromStdString(name.empty() ? title : title + " \u2014 [" + name + "]"));
    // Read before showing, so raising a window that is already open reports no change.
    const bool wasOpen = entry.view->isVisible();
    if (!entry.placed) {
        // Its first opening; later ones keep where the operator left it.
        entry.placed = true;
        PlaceBesideOwner(*entry.view);
    }
    entry.view->showNormal();
    entry.view->raise();
    entry.view->Follow(true);
    if (!wasOpen) {
        Notify(title, false);
    }
}

void QtConsoleViewer::PlaceBesideOwner(ConsoleWindowView& view) const {
    if (!owner_ || !owner_->isVisible()) {
        return;
    }
    const QScreen* screen = owner_->screen() ? owner_->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    // Not over the Show buttons: beside the window, its frame as wide as the window's (the console's
    // own is known only once shown).
    const QRect ownerFrame = owner_->frameGeometry();
    // With an owner frame of 816 by 639 around a 800 by 600 window the extra is 16 by 39. A 680 by
    // 340 console then asks for 696 by 379, and the extra comes off again because resize() takes
    // the size without the frame, while move() takes the frame's corner.
    const QSize frameExtra = ownerFrame.size() - owner_->size();
    const QRect placed = PlaceBeside(ownerFrame, view.size() + frameExtra, screen->availableGeometry());
    view.resize(placed.size() - frameExtra);
    view.move(placed.topLeft());
}

void QtConsoleViewer::Hide(uint32_t window) {
    auto file = fileOfWindow_.find(window);
    if (file == fileOfWindow_.end()) {
        return;
    }
    auto it = views_.find(file->second);
    if (it == views_.end() || !it->second.view) {
        return;
    }
    const bool wasOpen = it->second.view->isVisible();
    it->second.view->Follow(false);
    // Only hidden, not destroyed: the text, read offset and position are there for the next Show.
    it->second.view->hide();
    if (wasOpen) {
        Notify(it->second.executable, false);
    }
}

ConsoleWindowView* QtConsoleViewer::View(uint32_t window) const {
    // Uses find rather than operator[], so asking about an unknown handle adds no entry.
    auto file = fileOfWindow_.find(window);
    if (file == fileOfWindow_.end()) {
        return nullptr;
    }
    auto it = views_.find(file->second);
    return it == views_.end() ? nullptr : it->second.view.get();
}

void QtConsoleViewer::HideExecutable(const std::string& executable) {
    // Several capture files can carry the same executable name; each open window is hidden and
    // reported separately. The callback runs inside this loop, so it must not remove entries from
    // the map.
    for (auto& [file, entry] : views_) {
        if (entry.executable == executable && entry.view && entry.view->isVisible()) {
            entry.view->Follow(false);
            entry.view->hide();
            Notify(executable, false);
        }
    }
}

bool QtConsoleViewer::IsOpen(const std::string& executable) const {
    for (const auto& [file, entry] : views_) {
        if (entry.executable == executable && entry.view && entry.view->isVisible()) {
            return true;
        }
    }
    return false;
}

void QtConsoleViewer::Notify(const std::string& executable, bool byOperator) {
    if (visibilityChanged) {
        visibilityChanged(executable, byOperator);
    }
}

}  // namespace tamix

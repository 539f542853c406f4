#include "controls/text_box.h"

#include <algorithm>

namespace controls {

TextBox::TextBox(std::string name, int index) : Control(std::move(name), index) {}

void TextBox::Text(std::string text) {
    if (maxLength_ > 0 && text.size() > static_cast<size_t>(maxLength_))
        text.resize(maxLength_);
    if (text == text_)
        return;
    Replace(std::move(text), 0);
}

void TextBox::Replace(std::string text, int caret) {
    text_ = std::move(text);
    selStart_ = std::clamp(caret, 0, static_cast<int>(text_.size()));
    selLength_ = 0;
    NotifyView();
    Change();
}

void TextBox::MaxLength(int maxLength) {
    maxLength = std::max(maxLength, 0);
    if (maxLength_ == maxLength)
        return;
    maxLength_ = maxLength;
    NotifyView();
}

void TextBox::Locked(bool locked) {
    if (locked_ == locked)
        return;
    locked_ = locked;
    NotifyView();
}

void TextBox::SelStart(int position) {
    position = std::clamp(position, 0, static_cast<int>(text_.size()));
    if (position == selStart_ && selLength_ == 0)
        return;
    selStart_ = position;
    selLength_ = 0;
    NotifyView();
}

void TextBox::SelLength(int length) {
    length = std::clamp(length, 0, static_cast<int>(text_.size()) - selStart_);
    if (length == selLength_)
        return;
    selLength_ = length;
    NotifyView();
}

std::string TextBox::SelText() const {
    return text_.substr(selStart_, selLength_);
}

void TextBox::SelText(std::string_view text) {
    std::string updated = text_.substr(0, selStart_);
    updated += text;
    int caret = static_cast<int>(updated.size());
    updated += text_.substr(selStart_ + selLength_);
    if (maxLength_ > 0 && updated.size() > static_cast<size_t>(maxLength_))
        updated.resize(maxLength_);
    if (updated == text_) {
        SelStart(caret);
        return;
    }
    Replace(std::move(updated), caret);
}

void TextBox::Focus() {
    GotFocus();
}

void TextBox::LoseFocus() {
    LostFocus();
}

bool TextBox::TypeKey(int keyAscii) {
    if (!Enabled())
        return false;
    int key = keyAscii;
    KeyPress(key);
    if (key == 0 || locked_)
        return false;
    // The handler may have moved the caret or changed the text.
    std::string updated;
    int caret = 0;
    if (key == kKeyBackspace) {
        if (selLength_ > 0) {
            updated = text_.substr(0, selStart_) + text_.substr(selStart_ + selLength_);
            caret = selStart_;
        } else if (selStart_ > 0) {
            updated = text_.substr(0, selStart_ - 1) + text_.substr(selStart_);
            caret = selStart_ - 1;
        } else {
            return false;
        }
    } else {
        // A single-line box inserts no control characters (Enter, Escape, clipboard keys).
        if (key < 32 || key > 255)
            return false;
        updated = text_.substr(0, selStart_);
        updated += static_cast<char>(key);
        caret = static_cast<int>(updated.size());
        updated += text_.substr(selStart_ + selLength_);
        if (maxLength_ > 0 && updated.size() > static_cast<size_t>(maxLength_))
            return false;
    }
    Replace(std::move(updated), caret);
    return true;
}

bool TextBox::EditText(std::string text) {
    if (!Enabled() || locked_)
        return false;
    if (maxLength_ > 0 && text.size() > static_cast<size_t>(maxLength_))
        text.resize(maxLength_);
    if (text == text_)
        return true;
    int caret = static_cast<int>(text.size());
    Replace(std::move(text), caret);
    return true;
}

bool TextBox::SetFromText(std::string_view text) {
    if (!Enabled() || locked_)
        return false;
    if (maxLength_ > 0 && text.size() > static_cast<size_t>(maxLength_))
        return false;
    Focus();
    SelStart(0);
    SelLength(static_cast<int>(text_.size()));
    if (text.empty()) {
        TypeKey(kKeyBackspace);
    } else {
        for (char c : text)
            TypeKey(static_cast<unsigned char>(c));
    }
    LoseFocus();
    return true;
}

}  // namespace controls

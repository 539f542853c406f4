#pragma once

#include <string>
#include <string_view>

#include "controls/control.h"

namespace controls {

inline constexpr int kKeyBackspace = 8;

// For a KeyPress handler of a box that holds a whole number: digits and backspace pass, any other
// key is swallowed.
inline void DigitsOnly(int& key) {
    if (key != kKeyBackspace && (key < '0' || key > '9'))
        key = 0;
}

class TextBox : public Control {
  public:
    explicit TextBox(std::string name, int index = -1);

    // Setting by code cuts the text to MaxLength, puts the caret at the start and raises Change when
    // the text changed. Handlers may set it again (they stop when it no longer changes).
    const std::string& Text() const { return text_; }
    void Text(std::string text);
    // 0 = no limit. A new limit does not cut the present text.
    int MaxLength() const { return maxLength_; }
    void MaxLength(int maxLength);
    // A locked box takes no typing from the operator; code can still set its text.
    bool Locked() const { return locked_; }
    void Locked(bool locked);

    // Caret and selection, in bytes; set values are clamped to the text. Setting SelStart empties
    // the selection.
    int SelStart() const { return selStart_; }
    void SelStart(int position);
    int SelLength() const { return selLength_; }
    void SelLength(int length);
    std::string SelText() const;
    // Replaces the selection (the caret when it is empty) by text, as code; raises Change.
    void SelText(std::string_view text);

    Event<> Change;
    Event<> GotFocus;
    Event<> LostFocus;
    // A handler may set the key to 0 to swallow it.
    Event<int&> KeyPress;

    // Code moves the operator's focus here (SetFocus): views take the keyboard focus and select the
    // text, and their focus raises GotFocus as usual.
    void SetFocus() { FocusRequested(); }
    // View channel of SetFocus.
    Event<> FocusRequested;

    // Operator actions, for views and the console.
    void Focus();      // raises GotFocus
    void LoseFocus();  // raises LostFocus
    // One key typed: raises KeyPress, then (unless swallowed, locked or disabled) backspace deletes
    // the selection or the character before the caret, any other key replaces the selection;
    // typing past MaxLength is refused. Returns false when the key changed nothing.
    bool TypeKey(int keyAscii);
    // A view's edit of the whole text (no KeyPress); false when locked or disabled.
    bool EditText(std::string text);

    std::string_view TypeName() const override { return "TextBox"; }
    std::string GetText() const override { return text_; }
    // The operator focuses the box, selects all, types the text key by key and leaves the box.
    // false, changing nothing, when disabled, locked or longer than MaxLength.
    bool SetFromText(std::string_view text) override;

  private:
    void Replace(std::string text, int caret);

    std::string text_;
    int maxLength_ = 0;
    bool locked_ = false;
    int selStart_ = 0;
    int selLength_ = 0;
};

}  // namespace controls

/*
 * Checks each kind of control by itself: which changes raise events, which values are clamped or
 * refused, and how selection and caret move. A table-driven suite first holds seven settings to
 * one shared rule, each row saying how to build the control and how to change it; the tests after
 * it cover what is particular to a kind. Handlers count into variables captured by reference, so a
 * test can tell a change that raised an event from one that was silent or refused. Many tests
 * carry state from step to step, so their order matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "controls/controls.h"

namespace controls {
namespace {

// Counts an event's raises and the view channel's.
struct Counter {
    int events = 0;
    int views = 0;
};

// One row of the event rule: a code change raises the operator's event once; setting the same
// value again raises nothing.
struct EventRuleCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters and
    // digits.
    std::string name;
    // Adds the control to the given form, fills it, and connects the event last so that the
    // filling is not counted. The pointer returned is used only while that form lives.
    std::function<Control*(Form&, Counter&)> make;
    // Applied twice by the test, so it must set a fixed value that differs from the one make
    // leaves. A toggle or a step would raise the event again and break the rule.
    std::function<void(Control&)> change;
};

class EventRuleTest : public ::testing::TestWithParam<EventRuleCase> {};

TEST_P(EventRuleTest, CodeChangeRaisesOnceAndUnchangedValueNot) {
    Form form;
    Counter counter;
    Control* control = GetParam().make(form, counter);
    // Connected after make, so view changes from filling the control do not count.
    control->ViewChanged.Connect([&] { ++counter.views; }).Release();
    GetParam().change(*control);
    EXPECT_EQ(counter.events, 1);
    // One change may tell the views more than once, so only a minimum is asked. The repeated
    // change below must add none.
    EXPECT_GE(counter.views, 1);
    int views = counter.views;
    GetParam().change(*control);
    EXPECT_EQ(counter.events, 1);
    EXPECT_EQ(counter.views, views);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, EventRuleTest,
    ::testing::Values(
        EventRuleCase{"CheckBoxValue",
                      [](Form& f, Counter& c) -> Control* {
                          auto& box = f.Add<CheckBox>("chkAK", 0);
                          box.Click.Connect([&c] { ++c.events; }).Release();
                          return &box;
                      },
                      [](Control& c) { static_cast<CheckBox&>(c).Value(1); }},
        EventRuleCase{"ComboListIndex",
                      [](Form& f, Counter& c) -> Control* {
                          auto& box = f.Add<ComboBox>("Prior", 0);
                          box.AddItem("V-Low");
                          box.AddItem("Low");
                          box.Click.Connect([&c] { ++c.events; }).Release();
                          return &box;
                      },
                      [](Control& c) { static_cast<ComboBox&>(c).ListIndex(1); }},
        EventRuleCase{"ListBoxListIndex",
                      [](Form& f, Counter& c) -> Control* {
                          auto& box = f.Add<ListBox>("lstRnd");
                          // Adding the first item must not select it, or ListIndex(0) would change
                          // nothing and the event count would stay at 0.
                          box.AddItem("a:1 to 2");
                          box.Click.Connect([&c] { ++c.events; }).Release();
                          return &box;
                      },
                      [](Control& c) { static_cast<ListBox&>(c).ListIndex(0); }},
        EventRuleCase{"TextBoxText",
                      [](Form& f, Counter& c) -> Control* {
                          auto& box = f.Add<TextBox>("TTO", 1);
                          box.Change.Connect([&c] { ++c.events; }).Release();
                          return &box;
                      },
                      [](Control& c) { static_cast<TextBox&>(c).Text("15"); }},
        EventRuleCase{"ScrollBarValue",
                      [](Form& f, Counter& c) -> Control* {
                          auto& bar = f.Add<ScrollBar>("ScrollTime", 0);
                          // The range runs downwards, from 23 to 0, and is set before the handler
                          // is connected, so a value moved by the new range would not be counted.
                          bar.Min(23);
                          bar.Max(0);
                          bar.Change.Connect([&c] { ++c.events; }).Release();
                          return &bar;
                      },
                      [](Control& c) { static_cast<ScrollBar&>(c).Value(12); }},
        EventRuleCase{"TabStripTab",
                      [](Form& f, Counter& c) -> Control* {
                          auto& tabs = f.Add<TabStrip>("SSTab1");
                          // Adding tabs leaves the first one current, so Tab(2) is a real change
                          // to an existing tab.
                          for (auto caption : {"Status", "Configuration", "Upgrade Server", "Randomizer"}) {
                              tabs.AddTab(caption);
                          }
                          tabs.Click.Connect([&c] { ++c.events; }).Release();
                          return &tabs;
                      },
                      [](Control& c) { static_cast<TabStrip&>(c).Tab(2); }},
        EventRuleCase{"WindowState",
                      [](Form& f, Counter& c) -> Control* {
                          auto& window = f.Add<Window>("Principal");
                          window.Resize.Connect([&c] { ++c.events; }).Release();
                          return &window;
                      },
                      [](Control& c) { static_cast<Window&>(c).WindowState(WinState::Minimized); }}),
    [](const auto& tested) { return tested.param.name; });

TEST(CheckBoxTest, OperatorClickTogglesAndAnyNonZeroValueIsChecked) {
    CheckBox box("WLog");
    int clicks = 0;
    box.Click.Connect([&] { ++clicks; }).Release();
    // Any non-zero number is stored as 1. This raises the first click and PerformClick the second;
    // the disabled box then neither toggles nor clicks.
    box.Value(7);
    EXPECT_EQ(box.Value(), 1);
    EXPECT_TRUE(box.PerformClick());
    EXPECT_EQ(box.Value(), 0);
    EXPECT_EQ(clicks, 2);
    box.Enabled(false);
    EXPECT_FALSE(box.PerformClick());
    EXPECT_EQ(box.Value(), 0);
}

TEST(TextBoxTest, HandlerRewritingTheTextStopsWhenItNoLongerChanges) {
    TextBox box("TTO", 0);
    int changes = 0;
    // Like the timeout box: a text with a non-digit becomes its leading number.
    box.Change
        .Connect([&] {
            ++changes;
            std::string digits;
            for (char c : box.Text()) {
                if (c < '0' || c > '9')
                    break;
                digits += c;
            }
            // For "12a" the handler writes "12", which raises Change again from inside itself;
            // that second run finds digits equal to the text and stops, giving 2 changes. A text
            // such as "abc" would become "0", while an empty one already equals its digits and is
            // left empty.
            if (digits != box.Text())
                box.Text(digits.empty() ? "0" : digits);
        })
        .Release();
    box.Text("12a");
    EXPECT_EQ(box.Text(), "12");
    EXPECT_EQ(changes, 2);
}

TEST(TextBoxTest, MaxLengthCutsCodeTextAndRefusesTypingPastIt) {
    TextBox box("rIni");
    box.MaxLength(4);
    box.Text("123456");
    EXPECT_EQ(box.Text(), "1234");
    // Text written by code leaves the caret at the start, so the test moves it to the end before
    // typing. The key is then refused because the box already holds its 4 characters.
    EXPECT_EQ(box.SelStart(), 0);
    box.SelStart(4);
    EXPECT_FALSE(box.TypeKey('5'));
    EXPECT_EQ(box.Text(), "1234");
    // A new, shorter limit leaves the present text alone.
    box.MaxLength(2);
    EXPECT_EQ(box.Text(), "1234");
    // Zero lifts the limit, so all six characters stay.
    box.MaxLength(0);
    box.Text("123456");
    EXPECT_EQ(box.Text(), "123456");
}

TEST(TextBoxTest, KeyPressHandlerSwallowsKeysAndBackspaceDeletes) {
    TextBox box("rEnd");
    box.KeyPress
        .Connect([](int& key) {
            // Backspace is not a digit, so without its own exception this handler would zero it as
            // well.
            if (key != kKeyBackspace && (key < '0' || key > '9'))
                key = 0;
        })
        .Release();
    // Of "1a2-" only 1 and 2 get through. The cast keeps a character above 127 from turning into a
    // negative key where char is signed.
    for (char c : std::string("1a2-"))
        box.TypeKey(static_cast<unsigned char>(c));
    EXPECT_EQ(box.Text(), "12");
    EXPECT_EQ(box.SelStart(), 2);
    EXPECT_TRUE(box.TypeKey(kKeyBackspace));
    EXPECT_EQ(box.Text(), "1");
    // With the caret at the start and nothing selected there is no character before it to delete,
    // so the key reports false.
    box.SelStart(0);
    EXPECT_FALSE(box.TypeKey(kKeyBackspace));
    box.Locked(true);
    EXPECT_FALSE(box.TypeKey('3'));
    EXPECT_EQ(box.Text(), "1");
    box.Text("99");  // code still writes a locked box
    EXPECT_EQ(box.Text(), "99");
}

TEST(TextBoxTest, TypingReplacesTheSelection) {
    TextBox box("t");
    box.Text("hello");
    box.SelStart(1);
    // Selects "ell" in "hello"; typing 'a' gives "h" + "a" + "o" and puts the caret after the new
    // letter, at 2.
    box.SelLength(3);
    EXPECT_EQ(box.SelText(), "ell");
    box.TypeKey('a');
    EXPECT_EQ(box.Text(), "hao");
    EXPECT_EQ(box.SelStart(), 2);
    // The length is cut to what follows the caret: 3 characters less a caret at 2 leaves 1.
    box.SelLength(99);
    EXPECT_EQ(box.SelLength(), 1);
}

TEST(OptionButtonTest, SelectingOneClearsTheOthersAndCodeSelectionAlwaysClicks) {
    Form form;
    auto& a = form.Add<OptionButton>("opt_Rnd", 0);
    auto& b = form.Add<OptionButton>("opt_Rnd", 1);
    auto& c = form.Add<OptionButton>("opt_Rnd", 2);
    auto group = OptionGroup::Create({&a, &b, &c});
    int clicksA = 0;
    int clicksB = 0;
    a.Click.Connect([&] { ++clicksA; }).Release();
    b.Click.Connect([&] { ++clicksB; }).Release();
    a.Value(true);
    // Unlike the settings in EventRuleTest, an option selected again by code clicks again, so two
    // identical calls count 2.
    a.Value(true);
    EXPECT_EQ(clicksA, 2);
    // Selecting b clears a through the group they share, without a click on a.
    b.PerformClick();
    EXPECT_FALSE(a.Value());
    EXPECT_TRUE(b.Value());
    EXPECT_FALSE(c.Value());
    EXPECT_EQ(group->Selected(), &b);
    EXPECT_EQ(clicksA, 2);  // being cleared is no click
    EXPECT_EQ(clicksB, 1);
    // The operator cannot clear an option, only pick another.
    EXPECT_FALSE(b.SetFromText("0"));
    EXPECT_TRUE(b.Value());
    EXPECT_TRUE(c.SetFromText("1"));
    EXPECT_EQ(group->Selected(), &c);
}

TEST(OptionButtonTest, GroupOutlivesAHandleAndForgetsDestroyedMembers) {
    OptionButton a("a");
    std::weak_ptr<OptionGroup> weak;
    {
        auto b = std::make_unique<OptionButton>("b");
        auto group = OptionGroup::Create({&a, b.get()});
        // A weak pointer watches the group without keeping it alive, so the check after the block
        // shows whether the group survives the loss of its local handle.
        weak = group;
        b->Value(true);
    }
    // When the block ends the local handle goes first, then b. The group must still be reachable
    // through a, with b gone from its members. As b was the selected one, nothing is selected now.
    // The assertion stops the test before an expired group would be used.
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(a.Group()->Members().size(), 1u);
    EXPECT_EQ(a.Group()->Selected(), nullptr);
}

class ComboBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (auto item : {"login-server.exe", "char-server.exe", "map-server.exe"})
            box.AddItem(item);
        // Connected after the items are added, so clicks starts from a filled list with nothing
        // selected.
        box.Click.Connect([this] { ++clicks; }).Release();
    }
    ComboBox box{"Exes", 0};
    int clicks = 0;
};

TEST_F(ComboBoxTest, TextFollowsTheSelection) {
    EXPECT_EQ(box.ListIndex(), -1);
    EXPECT_EQ(box.Text(), "");
    EXPECT_TRUE(box.ListIndex(2));
    EXPECT_EQ(box.Text(), "map-server.exe");
    // An index outside the list is refused and leaves the selection alone. Only -1 is allowed
    // below zero, as it means no selection, and setting it counts as a click: 2 in all, one for
    // ListIndex(2) and one for ListIndex(-1).
    EXPECT_FALSE(box.ListIndex(3));
    EXPECT_FALSE(box.ListIndex(-2));
    EXPECT_EQ(box.ListIndex(), 2);
    EXPECT_TRUE(box.ListIndex(-1));
    EXPECT_EQ(box.Text(), "");
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(box.List(7), "");
}

TEST_F(ComboBoxTest, ItemChangesMoveTheSelectionWithoutClick) {
    box.ListIndex(1);
    // Drops the click from the selection just made, so the final count covers only what follows.
    clicks = 0;
    // The selection stays with its item, not its position. Inserting at 0 moves "char-server.exe"
    // from 1 to 2, removing item 0 brings it back to 1, and removing item 1 takes the selected
    // item itself, which leaves -1. None of this clicks, nor does Clear; the single click counted
    // is from ListIndex(0).
    EXPECT_TRUE(box.AddItem("tamix-launcher", 0));
    EXPECT_EQ(box.ListIndex(), 2);
    EXPECT_EQ(box.Text(), "char-server.exe");
    EXPECT_TRUE(box.RemoveItem(0));
    EXPECT_EQ(box.Text(), "char-server.exe");
    EXPECT_TRUE(box.RemoveItem(1));
    EXPECT_EQ(box.ListIndex(), -1);
    EXPECT_FALSE(box.RemoveItem(5));
    EXPECT_FALSE(box.AddItem("x", 9));
    box.ListIndex(0);
    box.Clear();
    EXPECT_EQ(box.ListCount(), 0);
    EXPECT_EQ(box.ListIndex(), -1);
    EXPECT_EQ(clicks, 1);
}

TEST(ScrollBarTest, ValueStaysBetweenMinAndMaxInEitherOrder) {
    ScrollBar bar("ScrollTime", 1);
    bar.Min(59);
    bar.Max(0);
    // Code values outside the range are clamped to the nearer end, here Min at 59. Text from the
    // operator is refused instead, as "60" is below.
    bar.Value(70);
    EXPECT_EQ(bar.Value(), 59);
    bar.Value(30);
    bar.Scroll(1);  // towards Max, which is the lower number here
    EXPECT_EQ(bar.Value(), 29);
    EXPECT_FALSE(bar.SetFromText("60"));
    EXPECT_TRUE(bar.SetFromText("0"));
    // After this call the range is 10 down to 0, which still holds the present 0. Max(20) then
    // leaves 0 outside the range of 10 to 20, and the value moves to 10.
    bar.Min(10);
    bar.Max(20);
    EXPECT_EQ(bar.Value(), 10);
}

TEST(TabStripTest, PreviousTabAndSelectionByCaption) {
    TabStrip tabs("SSTab1");
    tabs.AddTab("Status");
    tabs.AddTab("Configuration");
    EXPECT_EQ(tabs.Tab(), 0);
    EXPECT_TRUE(tabs.SetFromText("Configuration"));
    EXPECT_EQ(tabs.Tab(), 1);
    EXPECT_EQ(tabs.PreviousTab(), 0);
    // Only tabs 0 and 1 exist, so the call is refused and "Configuration" stays the current tab.
    EXPECT_FALSE(tabs.Tab(4));
    EXPECT_EQ(tabs.GetText(), "Configuration");
}

TEST(WindowTest, QueryUnloadCanRefuseTheClose) {
    Window window("Principal");
    bool refuse = true;
    int unloads = 0;
    // The handler answers through the reference it is given and reads refuse at each call, so
    // changing that variable later changes the answer without connecting again.
    window.QueryUnload.Connect([&](bool& cancel) { cancel = refuse; }).Release();
    window.Unload.Connect([&] { ++unloads; }).Release();
    EXPECT_FALSE(window.RequestClose());
    // Unload is raised only once the close has been agreed to, so a refused close must leave this
    // at 0.
    EXPECT_EQ(unloads, 0);
    refuse = false;
    EXPECT_TRUE(window.RequestClose());
    EXPECT_EQ(unloads, 1);
}

}  // namespace
}  // namespace controls

#include "controls/event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace controls {
namespace {

TEST(EventTest, HandlersRunInConnectionOrderAndDisconnectStopsThem) {
    Event<int> event;
    std::vector<std::string> calls;
    int first = event.Connect([&](int v) { calls.push_back("a" + std::to_string(v)); });
    event.Connect([&](int v) { calls.push_back("b" + std::to_string(v)); });
    event(1);
    event.Disconnect(first);
    event(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "b2"}));
}

TEST(EventTest, HandlerMayDisconnectItselfAndOthersWhileRaised) {
    Event<> event;
    int selfCalls = 0;
    int laterCalls = 0;
    int self = 0;
    int later = 0;
    self = event.Connect([&] {
        ++selfCalls;
        event.Disconnect(self);
        event.Disconnect(later);
    });
    later = event.Connect([&] { ++laterCalls; });
    event();
    event();
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(laterCalls, 0);  // disconnected before its turn in the same raise
    EXPECT_TRUE(event.Empty());
}

TEST(EventTest, HandlerConnectedDuringRaiseRunsFromTheNextRaise) {
    Event<> event;
    int added = 0;
    bool connected = false;
    event.Connect([&] {
        if (!connected) {
            connected = true;
            event.Connect([&] { ++added; });
        }
    });
    event();
    EXPECT_EQ(added, 0);
    event();
    EXPECT_EQ(added, 1);
}

TEST(EventTest, ReferenceArgumentsReachTheCaller) {
    Event<int&> keyPress;
    keyPress.Connect([](int& key) {
        if (key == 'x')
            key = 0;
    });
    int key = 'x';
    keyPress(key);
    EXPECT_EQ(key, 0);
    key = '5';
    keyPress(key);
    EXPECT_EQ(key, '5');
}

}  // namespace
}  // namespace controls

#include "controls/event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace controls {
namespace {

TEST(EventTest, HandlersRunInConnectionOrderAndDisconnectStopsThem) {
    Event<int> event;
    std::vector<std::string> calls;
    int first = event.Connect([&](int v) { calls.push_back("a" + std::to_string(v)); }).Release();
    event.Connect([&](int v) { calls.push_back("b" + std::to_string(v)); }).Release();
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
    self = event
               .Connect([&] {
                   ++selfCalls;
                   event.Disconnect(self);
                   event.Disconnect(later);
               })
               .Release();
    later = event.Connect([&] { ++laterCalls; }).Release();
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
    event
        .Connect([&] {
            if (!connected) {
                connected = true;
                event.Connect([&] { ++added; }).Release();
            }
        })
        .Release();
    event();
    EXPECT_EQ(added, 0);
    event();
    EXPECT_EQ(added, 1);
}

TEST(EventTest, ReferenceArgumentsReachTheCaller) {
    Event<int&> keyPress;
    keyPress
        .Connect([](int& key) {
            if (key == 'x')
                key = 0;
        })
        .Release();
    int key = 'x';
    keyPress(key);
    EXPECT_EQ(key, 0);
    key = '5';
    keyPress(key);
    EXPECT_EQ(key, '5');
}

TEST(EventTest, ConnectionDisconnectsWhenItGoesAndMayOutliveTheEvent) {
    int calls = 0;
    Connection kept;
    {
        Event<> event;
        {
            Connection scoped = event.Connect([&] { ++calls; });
            event();
        }
        event();  // the scoped handler is gone
        kept = event.Connect([&] { ++calls; });
        event();
        EXPECT_TRUE(kept.Connected());
    }
    EXPECT_FALSE(kept.Connected());
    kept.Disconnect();  // the event is gone: nothing to do
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace controls

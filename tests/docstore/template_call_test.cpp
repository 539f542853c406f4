#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "docstore/docstore.h"
#include "docstore/event_log_capture.h"
#include "docstore/object_registry.h"

namespace docstore {
namespace {

// Installs a registry for one test and puts the previous one back.
class CallTest : public ::testing::Test {
  protected:
    CallTest() {
        auto registry = std::make_shared<ObjectRegistry>();
        registry->Register("Calc", "Join", [this](const std::vector<std::string>& arguments) {
            calls_.push_back(arguments);
            std::string joined;
            for (const std::string& argument : arguments) {
                joined += (joined.empty() ? "" : "+") + argument;
            }
            return joined;
        });
        registry->Register("calc", "fail", [](const std::vector<std::string>&) -> std::string {
            throw std::runtime_error("division by zero");
        });
        previous_ = SetObjectRegistry(registry);
        node_->Fields().AddField("v", "Value");
    }
    ~CallTest() override { SetObjectRegistry(previous_); }

    std::string Expand(std::string_view text) { return node_->HTMLExport(text); }

    std::shared_ptr<const ObjectRegistry> previous_;
    std::vector<std::vector<std::string>> calls_;
    DocumentPtr node_ = std::make_shared<Document>();
    EventLogCapture log_;
};

TEST_F(CallTest, RegisteredMethodGetsTheArgumentsInOrder) {
    EXPECT_EQ(Expand("<@field ID=\"v\" cal=\"CALC,join,$value;B;c\">"), "Value+b+c");
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0], (std::vector<std::string>{"Value", "b", "c"}))
        << "the written arguments arrive lower-cased, $value as it is";
    EXPECT_EQ(node_->Fields().Field("v")->Value(), "Value+b+c");
    EXPECT_EQ(Expand("<@field set=\"x\" cal=\"calc,join,first,ignored;second\">"), "first+second")
        << "the first argument is the third ,-piece of the first ;-item";
    EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(CallTest, IdenticalTagsCallOnce) {
    Expand("<@field cal=\"calc,join,a\"><@field cal=\"calc,join,a\">");
    EXPECT_EQ(calls_.size(), 1u);
}

// A node with many fields: tags find the first field of a name whatever its letter case, a field a LET
// created, and the tree as a called method left it.
TEST_F(CallTest, TagsOnANodeWithManyFieldsSeeTheTreeAsItIsNow) {
    for (int i = 0; i < 40; ++i) {
        node_->Fields().AddField("f" + std::to_string(i), "v" + std::to_string(i));
    }
    node_->Fields().AddField("F3", "second f3");
    auto registry = std::make_shared<ObjectRegistry>();
    registry->Register("tree", "change", [this](const std::vector<std::string>&) {
        node_->Fields().RemoveField("f1");
        node_->Fields().Field("f2")->Name("renamed");
        node_->Fields().AddField("late", "added by the method");
        return std::string("changed");
    });
    const auto previous = SetObjectRegistry(registry);
    EXPECT_EQ(
        Expand("<@field ID=\"F3\">|<@field ID=\"made\" LET=\"m\">|<@field ID=\"MADE\">|"
               "<@field ID=\"f1\">|<@field set=\"x\" cal=\"tree,change,x\">|<@field ID=\"f1\" LET=\"gone\">|"
               "<@field ID=\"renamed\">|<@field ID=\"LATE\">"),
        "v3|m|m|v1|changed|gone|v2|added by the method");
    EXPECT_EQ(node_->Fields().Field("f1")->Value(), "gone");
    SetObjectRegistry(previous);
}

TEST_F(CallTest, AnythingNotRegisteredTakesTheFailurePath) {
    struct Case {
        const char* text;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"<@field cal=\"shell,run,ls\">", "xDocument Error: No fue posible ejecutar shell.run\r\n"},
        {"<@field cal=\"calc,system,x\">", "xDocument Error: No fue posible ejecutar calc.system\r\n"},
        {"<@field cal=\"calc,fail,x\">",
         "xDocument Error: No fue posible ejecutar calc.fail\r\ndivision by zero"},
    };
    for (const Case& c : cases) {
        const size_t before = log_.Lines().size();
        EXPECT_EQ(Expand(c.text), "") << c.text;
        ASSERT_EQ(log_.Lines().size(), before + 1) << c.text;
        EXPECT_EQ(log_.Lines().back().rfind(c.line, 0), 0u) << log_.Lines().back();
    }
    EXPECT_TRUE(calls_.empty());
}

TEST_F(CallTest, ListLimitIsThirtyOneArguments) {
    std::string arguments = "calc,join,1";
    for (int i = 2; i <= 31; ++i) {
        arguments += ";" + std::to_string(i);
    }
    EXPECT_FALSE(Expand("<@field cal=\"" + arguments + "\">").empty());
    EXPECT_EQ(Expand("<@field cal=\"" + arguments + ";32\">"), "");
    EXPECT_EQ(calls_.size(), 1u);
    EXPECT_EQ(log_.Lines().size(), 1u);
}

TEST_F(CallTest, WithoutARegistryNothingIsCalled) {
    const auto mine = SetObjectRegistry(nullptr);
    EXPECT_EQ(Expand("<@field cal=\"calc,join,a\">"), "");
    EXPECT_EQ(log_.Lines().size(), 1u);
    SetObjectRegistry(mine);
}

TEST(ObjectRegistry, NamesIgnoreCaseAndUnregisterRemovesTheObject) {
    ObjectRegistry registry;
    registry.Register("Obj", "Method", [](const std::vector<std::string>&) { return std::string("r"); });
    EXPECT_NE(registry.Find("OBJ", "method"), nullptr);
    EXPECT_EQ(registry.Find("obj", "other"), nullptr);
    EXPECT_TRUE(registry.Unregister("obj"));
    EXPECT_FALSE(registry.Unregister("obj"));
    EXPECT_EQ(registry.Find("obj", "method"), nullptr);
}

}  // namespace
}  // namespace docstore

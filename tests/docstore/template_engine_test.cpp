#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docstore/docstore.h"
#include "docstore/event_log_capture.h"
#include "docstore/template_engine.h"

namespace docstore {
namespace {

Document& Add(Document& parent, std::string_view name) {
    return *parent.Childs().Child(parent.Childs().AddChild(name));
}

// Runs `action` and gives the StoreError it raised; fails the test when none was raised.
template <typename Action>
StoreError RaisedBy(Action action) {
    try {
        action();
    } catch (const StoreError& error) {
        return error;
    }
    ADD_FAILURE() << "no StoreError raised";
    return StoreError(0, "", "");
}

// A node with a child "items" that holds the children "item" with a field n each.
class BlockTest : public ::testing::Test {
  protected:
    void Items(const std::vector<std::string>& values) {
        Document& items = Add(*root_, "items");
        for (const std::string& value : values) {
            Add(items, "item").Fields().AddField("n", value);
        }
    }
    std::string Expand(std::string_view text) { return root_->HTMLExport(text); }

    DocumentPtr root_ = std::make_shared<Document>();
};

TEST_F(BlockTest, TextWithoutMarkupAndTreeStayUnchanged) {
    Items({"1"});
    const std::string before = root_->XMLExport();
    const std::string text = "<p>plain <b>text</b> with \"quotes\" and > signs</p>\r\n";
    EXPECT_EQ(Expand(text), text);
    EXPECT_EQ(root_->XMLExport(), before);
}

TEST_F(BlockTest, BodyRepeatsForEachChildWithinStartAndStop) {
    Items({"a", "b", "c"});
    struct Case {
        const char* limits;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"", "[a][b][c]"},
        {" start=\"2\"", "[b][c]"},
        {" stop=\"2\"", "[a][b]"},
        {" start=\"2\" stop=\"2\"", "[b]"},
        {" start=\"2.5\"", "[b][c]"},  // the nearest whole number, a half to the even one
        {" start=\"x\"", "[a][b][c]"},
        {" stop=\"9\"", "[a][b][c]"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("<@open ID=\"items.item\"") + c.limits +
                                 ">[<@field ID=\"n\">]<@close ID=\"items.item\">";
        EXPECT_EQ(Expand(text), c.expected) << c.limits;
    }
}

TEST_F(BlockTest, WhenConditionComparesNumbersAsNumbers) {
    Items({"3", "10", "7", "abc"});
    EXPECT_EQ(
        Expand("<@open ID=\"items.item\" when=\"var(n)>5\"><@field ID=\"n\">,<@close ID=\"items.item\">"),
        "10,7,abc,")
        << "abc against 5 compares as text";
    EXPECT_EQ(
        Expand(
            "<@open ID=\"items.item\" when=\"var(items.x)=\"><@field ID=\"n\">,<@close ID=\"items.item\">"),
        "3,10,7,abc,")
        << "a missing field is the empty text";
}

TEST_F(BlockTest, ConditionsCombineLeftToRightWithoutPrecedence) {
    Items({"x"});
    struct Case {
        const char* when;
        bool holds;
    };
    const std::vector<Case> cases = {
        {"1=1 or 1=2 and 1=2", false},  // (a or b) and c
        {"1=2 and 1=2 or 1=1", true},   // (a and b) or c
        {"1=1 and 2>1", true},
        {"1<>1", false},
        {"2>=10", false},  // numbers, not texts
        {"b>=a", true},
        {"ab->B", true},  // left contains right, case ignored
        {"a->b", false},
        {"1=1 AND 1=2", false},
    };
    for (const Case& c : cases) {
        const std::string text =
            std::string("<@open ID=\"items.item\" when=\"") + c.when + "\">yes<@close ID=\"items.item\">";
        EXPECT_EQ(Expand(text), c.holds ? "yes" : "") << c.when;
    }
}

TEST_F(BlockTest, ConditionIsLowerCasedBeforeValuesGoIn) {
    Document& items = Add(*root_, "items");
    Add(items, "item").Fields().AddField("name", "Smith");
    Add(items, "item").Fields().AddField("name", "smith");
    EXPECT_EQ(Expand("<@open ID=\"items.item\" when=\"var(name)=Smith\">*<@close ID=\"items.item\">"), "*")
        << "only the stored smith matches the lower-cased condition";
}

TEST_F(BlockTest, NestedBlocksRunAgainstTheChild) {
    Document& items = Add(*root_, "items");
    for (const char* name : {"first", "second"}) {
        Document& item = Add(items, "item");
        item.Fields().AddField("n", name);
        Add(item, "part").Fields().AddField("p", std::string(name) + "-1");
        Add(item, "part").Fields().AddField("p", std::string(name) + "-2");
    }
    const std::string text =
        "<@open ID=\"items.item\"><@field ID=\"n\">:<@open ID=\"part\">"
        "<@field ID=\"p\"> <@close ID=\"part\">;<@close ID=\"items.item\">";
    EXPECT_EQ(Expand(text), "first:first-1 first-2 ;second:second-1 second-2 ;");
}

TEST_F(BlockTest, SeveralBlocksAndTextAroundThem) {
    Items({"1", "2"});
    const std::string text =
        "head <@open ID=\"items.item\">a<@field ID=\"n\"><@close ID=\"items.item\"> mid "
        "<@open id=\"items.item\" start=\"2\">b<@field ID=\"n\"><@close ID=\"ITEMS.ITEM\"> tail";
    EXPECT_EQ(Expand(text), "head a1a2 mid b2 tail");
}

TEST_F(BlockTest, BlockErrors) {
    Items({"1"});
    struct Case {
        const char* text;
        int32_t number;
        const char* source;
        const char* description;  // null: any description
    };
    const std::vector<Case> cases = {
        {"<@open ID=\"items.item\">x", 4106, "Zelqa.Parser",
         "Falta el final de bloque:\r\n<@close ID=\"items.item\">"},
        {"x <@open ID=\"items.item", 104097, "ZelqaParser.Maker", "Tag mal formado"},
        {"<@open ID=\"items.item\" when=\"var(n)\">x<@close ID=\"items.item\">", 2058, "parse.condition",
         "No se ha encontrado una condición válida"},
        {"<@open ID=items.item>x<@close ID=\"items.item\">", 104098, "ZelqaParser.Maker", nullptr},
        {"<@open ID=\"items.item\"\tstart=\"1\">x<@close ID=\"items.item\">", 104098, "ZelqaParser.Maker",
         nullptr},
        {"<@open ID=\"items.item\" when=\"var(n=1\">x<@close ID=\"items.item\">", 104099, "ZelqaParser.Maker",
         nullptr},
    };
    for (const Case& c : cases) {
        const StoreError error = RaisedBy([&] { Expand(c.text); });
        EXPECT_EQ(error.Number, c.number) << c.text;
        EXPECT_EQ(error.Source, c.source) << c.text;
        if (c.description != nullptr) {
            EXPECT_EQ(error.Description, c.description) << c.text;
        } else {
            EXPECT_FALSE(error.Description.empty());
        }
    }
}

TEST_F(BlockTest, NumericLookingChildNameRepeatsOverThatName) {
    Document& items = Add(*root_, "items");
    Add(items, "x");
    Add(items, "x");
    Add(items, "2");
    EXPECT_EQ(Expand("<@open ID=\"items.2\">*<@close ID=\"items.2\">"), "*");
}

TEST_F(BlockTest, NestingDeeperThanTheLimitIsRefused) {
    Document* node = root_.get();
    std::string open;
    std::string close;
    for (int level = 0; level <= kMaxBlockDepth; ++level) {
        const std::string name = "c" + std::to_string(level);
        node = &Add(*node, name);
        open += "<@open ID=\"" + name + "\">";
        close = "<@close ID=\"" + name + "\">" + close;
    }
    EXPECT_EQ(RaisedBy([&] { Expand(open + "x" + close); }).Number, kNestingError);
}

class FieldTagTest : public ::testing::Test {
  protected:
    std::string Expand(std::string_view text) { return root_->HTMLExport(text); }
    std::string Value(std::string_view name) { return root_->Fields().Field(name)->Value(); }

    DocumentPtr root_ = std::make_shared<Document>();
    EventLogCapture log_;
};

TEST_F(FieldTagTest, FormatIsWrittenBackIntoTheField) {
    root_->Fields().AddField("title", "Hello");
    EXPECT_EQ(Expand("<h1><@field ID=\"title\" for=\"upp\"></h1>"), "<h1>HELLO</h1>");
    EXPECT_EQ(Value("title"), "HELLO");
}

TEST_F(FieldTagTest, LetCreatesAMissingFieldAndArgumentsAreLowerCased) {
    EXPECT_EQ(Expand("<@field ID=\"greeting\" LET=\"Hi\">"), "Hi");
    EXPECT_EQ(Value("greeting"), "Hi");
    EXPECT_EQ(root_->Fields().Field("greeting")->CryptType(), 3);
    EXPECT_EQ(Expand("<@field ID=\"other\" set=\"Hi\">"), "hi");
    EXPECT_EQ(Value("other"), "hi");
}

TEST_F(FieldTagTest, DottedIdReachesChildNodes) {
    Document& a = Add(*root_, "a");
    Add(a, "b").Fields().AddField("f", "deep");
    EXPECT_EQ(Expand("<@field ID=\"A.B.f\" for=\"upp\">"), "DEEP");
    EXPECT_EQ(a.Childs().Child("b")->Fields().Field("f")->Value(), "DEEP");
    EXPECT_EQ(Expand("<@field ID=\"a.new\" LET=\"v\">"), "v");
    EXPECT_EQ(a.Fields().Field("new")->Value(), "v");
    // A missing node in the path gives a detached node: nothing reaches the tree.
    EXPECT_EQ(Expand("<@field ID=\"nowhere.f\" LET=\"v\">"), "v");
    EXPECT_TRUE(root_->Childs().Child("nowhere")->Name().empty());
}

TEST_F(FieldTagTest, ScratchFieldIsNeitherReadNorCreated) {
    Add(*root_, "a");
    EXPECT_EQ(Expand("<@field ID=\"a.xTemp\" LET=\"ignored\" set=\"computed\">"), "computed");
    EXPECT_EQ(root_->Childs().Child("a")->Fields().Count(), 0);
    EXPECT_EQ(Expand("<@field set=\"no id\">"), "no id");
}

TEST_F(FieldTagTest, TextFunctions) {
    struct Case {
        const char* value;
        const char* attribute;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"abcdef", "lef=\"3\"", "abc"},
        {"abcdef", "rig=\"2\"", "ef"},
        {"abcdef", "mid=\"2,3\"", "bcd"},
        {"abcdef", "left=\"10\"", "abcdef"},
        {"abcdef", "mid=\"9,2\"", ""},
        {"abcdef", "mid=\"5,9\"", "ef"},
        {"abcdef", "lef=\"2.5\"", "ab"},
        {"abcdef", "lef=\"x\"", ""},
        {"1", "con=\"$value=1|yes|no\"", "yes"},
        {"2", "con=\"$value=1|yes|no\"", "no"},
        {"2", "con=\"$value=1|yes\"", "2"},
        {"Banana", "con=\"a->$value|in|out\"", "in"},
        {"Cherry", "con=\"a->$value|in|out\"", "out"},
        {"b", "con=\"$value>a|gt|le\"", "gt"},
        {"10", "con=\"$value<9|lt|ge\"", "lt"},  // texts, not numbers
        {"x", "con=\"$value!=y|ne|eq\"", "ne"},
        {"x", "con=\"$value>=x|ge|lt\"", "ge"},
        {"x", "con=\"$value<=w|le|gt\"", "gt"},
        {"Hello", "rig=\"3\" for=\"upp\"", "LLO"},  // functions apply in order
        {"v", "set=\"[$value]\"", "[v]"},
        {"hello world", "for=\"tit\"", "Hello World"},
        {"x", "unknown=\"1\" LET=\"z\"", "x"},
    };
    for (const Case& c : cases) {
        root_->Fields().RemoveField("v");
        root_->Fields().AddField("v", c.value);
        EXPECT_EQ(Expand(std::string("<@field ID=\"v\" ") + c.attribute + ">"), c.expected) << c.attribute;
    }
}

TEST_F(FieldTagTest, ValueReferencesAndRandomNumbers) {
    root_->Fields().AddField("n", "Abc");
    Add(*root_, "child").Fields().AddField("m", "M");
    EXPECT_EQ(Expand("<@field set=\"var(n)+VAR(child.m)+var(missing)\">"), "Abc+M+");
    for (int i = 0; i < 50; ++i) {
        const double drawn = std::stod(Expand("<@field set=\"random(10)\">"));
        EXPECT_GE(drawn, 0.0);
        EXPECT_LT(drawn, 10.0);
    }
    const double defaultLimit = std::stod(Expand("<@field set=\"RANDOM(x)\">"));
    EXPECT_LT(defaultLimit, 1000.0);
}

TEST_F(FieldTagTest, IdenticalTagsAreEvaluatedOnceAndLineBreaksCountAsBlanks) {
    root_->Fields().AddField("n", "1");
    EXPECT_EQ(Expand("<@field ID=\"n\" con=\"$value=1|2|3\">,<@FIELD ID=\"n\" con=\"$value=1|2|3\">"), "2,2");
    EXPECT_EQ(Value("n"), "2");
    EXPECT_EQ(Expand("<@field ID=\"n\"\r\nfor=\"upp\"\tlef=\"1\">"), "2");
}

TEST_F(FieldTagTest, SetGivesDateAndTimeTexts) {
    const std::string date = Expand("<@field set=\"date\">");
    const std::string time = Expand("<@field set=\"time\">");
    const std::string both = Expand("<@field set=\"DateTime\">");
    EXPECT_EQ(date.size(), 10u);
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(both.size(), 19u);
    EXPECT_EQ(both[10], ' ');
}

TEST_F(FieldTagTest, MalformedInputFailsWithWhatWasWrong) {
    root_->Fields().AddField("v", "abc");
    struct Case {
        const char* text;
        int32_t number;
        const char* mentions;
    };
    const std::vector<Case> cases = {
        {"<@field ID=v>", kAttributeError, "name=\"value\""},
        {"<@field ID=\"v\"for=\"upp\">", kAttributeError, "separated by a blank"},
        {"<@field ID=\"v\" for>", kAttributeError, "name=\"value\""},
        {"<@field ID=\"v\" two words=\"x\">", kAttributeError, "name=\"value\""},
        {"<@field ID=\"v\" con=\"$value=1\">", kArgumentError, "con"},
        {"<@field ID=\"v\" con=\"abc|x|y\">", kConditionError, "No se encuentra la condición"},
        {"<@field ID=\"v\" mid=\"2\">", kArgumentError, "mid"},
        {"<@field ID=\"v\" mid=\"0,2\">", kArgumentError, "mid"},
        {"<@field ID=\"v\" lef=\"-1\">", kArgumentError, "lef"},
        {"<@field ID=\"v\" cal=\"object,method\">", kArgumentError, "cal"},
        {"<@field ID=\"v\" cal=\"object;method,x,y\">", kArgumentError, "cal"},
        {"<@field ID=\"v\" set=\"var(v\">", kArgumentError, "VAR"},
        {"<@field ID=\"v\" set=\"random(3\">", kArgumentError, "RANDOM"},
    };
    for (const Case& c : cases) {
        const StoreError error = RaisedBy([&] { Expand(c.text); });
        EXPECT_EQ(error.Number, c.number) << c.text;
        EXPECT_NE(error.Description.find(c.mentions), std::string::npos)
            << c.text << ": " << error.Description;
    }
    EXPECT_EQ(Value("v"), "abc") << "a malformed tag changes nothing";
}

TEST_F(FieldTagTest, SlashBeforeTheEndIsAccepted) {
    root_->Fields().AddField("v", "abc");
    EXPECT_EQ(Expand("<@field ID=\"v\"/>|<@field ID=\"v\" lef=\"1\" />"), "abc|a");
}

TEST_F(FieldTagTest, UnclosedTagEndsTheTextBeforeIt) {
    root_->Fields().AddField("v", "abc");
    EXPECT_EQ(Expand("<@field ID=\"v\"> then <@field ID=\"v\" set=\"x> rest <sendmail TO=\"a\">b</sendmail>"),
              "abc then ");
    ASSERT_EQ(log_.Lines().size(), 1u) << "and the mail element is not reached";
    EXPECT_NE(log_.Lines()[0].find("<@field"), std::string::npos);
}

TEST_F(FieldTagTest, ValueBringingMarkupBackIsExpandedWithinTheBound) {
    root_->Fields().AddField("outer", "[<@field ID=\"inner\">]");
    root_->Fields().AddField("inner", "in");
    EXPECT_EQ(Expand("<@field ID=\"outer\">"), "[in]");
    root_->Fields().AddField("ref", "var(inner)");
    EXPECT_EQ(Expand("<@field set=\"var(ref)\">"), "in");

    struct Case {
        const char* field;
        const char* value;
        const char* text;
    };
    const std::vector<Case> runaway = {
        {"self", "<@field ID=\"self\">", "<@field ID=\"self\">"},
        {"twice", "<@field ID=\"twice\"><@field ID=\"twice\">", "<@field ID=\"twice\">"},
        {"loop", "var(loop)", "<@field set=\"var(loop)\">"},
        {"doubling", "var(doubling)var(doubling)", "<@field set=\"var(doubling)\">"},
    };
    for (const Case& c : runaway) {
        root_->Fields().AddField(c.field, c.value);
        const StoreError error = RaisedBy([&] { Expand(c.text); });
        EXPECT_EQ(error.Number, kRunawayError) << c.field;
    }
}

TEST_F(FieldTagTest, BlockBroughtBackByAValueEndsWithinTheBound) {
    Document& items = Add(*root_, "items");
    Add(items, "item")
        .Fields()
        .AddField("body", "<@open ID=\"items.item\"><@field ID=\"body\"><@close ID=\"items.item\">");
    const std::string text = "<@open ID=\"items.item\"><@field ID=\"body\"><@close ID=\"items.item\">";
    EXPECT_EQ(RaisedBy([&] { Expand(text); }).Number, kRunawayError);
}

TEST_F(FieldTagTest, MarkupFormedAcrossAReplacementIsExpandedAsWhenSearchedAgain) {
    root_->Fields().AddField("a", "<@fi");
    root_->Fields().AddField("b", "B");
    EXPECT_EQ(Expand("<@field ID=\"a\">eld ID=\"b\">!"), "B!");
    root_->Fields().AddField("c", "eld ID=\"b\">");
    EXPECT_EQ(Expand("<@fi<@field ID=\"c\">?"), "B?");
    Add(Add(*root_, "items"), "item");
    EXPECT_EQ(Expand("<@open ID=\"items.item\">x<@op<@close ID=\"items.item\">en ID=\"items.item\">y"
                     "<@close ID=\"items.item\">"),
              "xy");
}

TEST_F(FieldTagTest, MailElementIsTakenOutWithItsLineBreak) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"before\r\n<sendmail TO=\"a@b\" SUBJECT=\"s\">body</sendmail>\r\nafter", "before\r\nafter"},
        {"before\n<SENDMAIL TO=\"a@b\">body</SendMail>\nafter", "before\nafter"},
        {"x<sendmail TO=\"a\">b</sendmail>y", "xy"},
        {"<sendmail TO=\"a\"\r\nCC=\"b\">b</sendmail>", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Expand(c.text), c.expected) << c.text;
    }
    ASSERT_EQ(log_.Lines().size(), cases.size());
    EXPECT_EQ(log_.Lines()[0], "xDocument[SENDMAIL] Error:");
    EXPECT_EQ(Expand("<sendmail TO=\"a\">1</sendmail><sendmail TO=\"b\">2</sendmail>"),
              "<sendmail TO=\"b\">2</sendmail>")
        << "only the first one is handled";
    const StoreError missing = RaisedBy([&] { Expand("<sendmail TO=\"a\">body"); });
    EXPECT_EQ(missing.Number, 4106);
    EXPECT_EQ(missing.Source, "Zelqa.Parser");
}

TEST_F(FieldTagTest, HtmlExportUsesTheGivenNode) {
    auto other = std::make_shared<Document>();
    other->Fields().AddField("v", "other");
    root_->Fields().AddField("v", "mine");
    EXPECT_EQ(root_->HTMLExport("<@field ID=\"v\">", other), "other");
    EXPECT_EQ(root_->HTMLExport("<@field ID=\"v\">"), "mine");
}

TEST(TemplateAttributes, TagAttributeReadsQuotedValues) {
    struct Case {
        const char* name;
        const char* tag;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"ID", "<@open id=\"a.b\" start=\"2\">", "a.b"},
        {"start", "<@open id=\"a.b\" START=\"2\">", "2"},
        {"stop", "<@open id=\"a.b\">", ""},
        {"when", "<@open id=\"x\" when=\"var(n)>5 and 'q'\">", "var(n)>5 and q"},
        {"start", "<@open id=\"x\" when=\"a start=1\">", ""},  // inside another value
        {"id", "<@open xid=\"1\" id=\"2\">", "2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(templates::TagAttribute(c.name, c.tag), c.expected) << c.tag;
    }
    EXPECT_EQ(RaisedBy([] { templates::TagAttribute("id", "<@open id=x>"); }).Number, kAttributeError);
}

TEST(TemplateAttributes, TakeAttributeWorksFromTheFront) {
    std::string tag = "<@field id=\"a\"  for=\"b c\" lef=\"1\">";
    EXPECT_EQ(templates::TakeAttribute(tag), "id=\"a\"");
    EXPECT_EQ(templates::TakeAttribute(tag), "for=\"b c\"");
    EXPECT_EQ(templates::TakeAttribute(tag), "lef=\"1\"");
    EXPECT_EQ(templates::TakeAttribute(tag), "");
    EXPECT_EQ(tag, "<@field >");
}

TEST(TemplateAttributes, NextConditionSplitsAtJoiningWords) {
    std::string condition = "a=1 or b=2 AND c=3";
    std::vector<std::string> parts;
    for (std::string part = templates::NextCondition(condition); !part.empty();
         part = templates::NextCondition(condition)) {
        parts.push_back(part);
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"or a=1", "or b=2", "AND c=3"}));
}

}  // namespace
}  // namespace docstore

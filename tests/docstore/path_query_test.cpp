/*
 * Covers finding, copying and ordering nodes in the document store by path and by condition. A
 * path is cut into segments at its dots, and a segment may carry conditions on parameter values
 * after "@"; the search functions take a separate comma-separated list that can also test fields.
 * The tests build small trees with the two helpers below and mostly compare node addresses, which
 * proves that the very node was found and not an equal one. A lookup without a match gives a
 * detached node with an empty name, so that is what the tests look for. Later tests cover copying
 * with GetChilds, reading text by path and sorting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docstore/docstore.h"
#include "docstore/path_syntax.h"

namespace docstore {
namespace {

// AddChild returns the new position, which Child turns into the node. The reference stays good
// only as long as the tree, or another pointer, holds that node.
Document& Add(Document& parent, std::string_view name) {
    return *parent.Childs().Child(parent.Childs().AddChild(name));
}

Document& AddWithParameter(Document& parent, std::string_view name, std::string_view parameter,
                           std::string_view value) {
    Document& child = Add(parent, name);
    child.Parameters().AddParameter(parameter, value);
    return child;
}

std::vector<std::string> ChildNames(Document& node) {
    std::vector<std::string> names;
    for (const DocumentPtr& child : node.Childs().Items()) {
        names.push_back(child->Name());
    }
    return names;
}

// Two children share the name and differ in k alone, so a name by itself cannot tell which was
// picked. The raw pointers stay valid because root_ owns both nodes.
class ChildPathTest : public ::testing::Test {
  protected:
    ChildPathTest() {
        first_ = &AddWithParameter(*root_, "a", "k", "1");
        second_ = &AddWithParameter(*root_, "a", "k", "2");
    }
    DocumentPtr root_ = std::make_shared<Document>();
    Document* first_;
    Document* second_;
};

// Quotes around a value are optional and may be single or double. Conditions must hold together,
// so "a@k=1@k=2" finds nothing, as no child has both values; a condition without a value does not
// match here either.
TEST_F(ChildPathTest, ConditionsSelectByParameterValue) {
    struct Case {
        const char* path;
        Document* expected;  // null: an empty, detached node
    };
    const std::vector<Case> cases = {
        {"a@k=2", second_}, {"a@k='2'", second_}, {"a@k=\"2\"", second_}, {"A@k=1", first_},
        {"a@K=1", first_},  // parameter names ignore case, as every name lookup
        {"a@k=3", nullptr}, {"a@k", nullptr},     {"a@k=1@k=2", nullptr}, {"b@k=1", nullptr},
    };
    for (const Case& c : cases) {
        const DocumentPtr found = root_->Childs().Child(c.path);
        if (c.expected == nullptr) {
            EXPECT_TRUE(found->Name().empty()) << c.path;
        } else {
            EXPECT_EQ(found.get(), c.expected) << c.path;
        }
    }
}

// Names ignore case but values do not: "two" misses the stored "Two".
TEST_F(ChildPathTest, ValuesCompareWithLetterCase) {
    second_->Parameters().Parameter("k")->Value("Two");
    EXPECT_TRUE(root_->Childs().Child("a@k=two")->Name().empty());
    EXPECT_EQ(root_->Childs().Child("a@k=Two").get(), second_);
}

TEST_F(ChildPathTest, IndexCountsSameNamedChildrenInOneSegment) {
    Document& third = AddWithParameter(*root_, "A", "k", "2");
    // Children named a, a and A are counted together as 0, 1 and 2, so index 2 reaches the third
    // one.
    EXPECT_EQ(root_->Childs().Child("a", 2).get(), &third);
    EXPECT_TRUE(root_->Childs().Child("a", 3)->Name().empty());
    // With conditions the count starts again after each child that reaches Index.
    EXPECT_EQ(root_->Childs().Child("a@k=2", 1).get(), second_);
    // The child reaching index 1 is the second, whose k is 2, so it fails the condition; the count
    // restarts and the third child only gets to 0. The index therefore does not mean "the second
    // child that meets the condition".
    EXPECT_TRUE(root_->Childs().Child("a@k=1", 1)->Name().empty());
}

// Without conditions the walk enters the last child with the name and does not go back to earlier
// ones. While only the first a has a b, "a.b" finds nothing, although such a path exists; a
// condition on a is the way to reach it.
TEST_F(ChildPathTest, DeeperPathGoesOnFromTheLastChildWithTheName) {
    Document& b = Add(*first_, "b");
    EXPECT_TRUE(root_->Childs().Child("a.b")->Name().empty()) << "the last a has no b";
    Document& lastB = Add(*second_, "B");
    EXPECT_EQ(root_->Childs().Child("a.b").get(), &lastB);
    EXPECT_EQ(root_->Childs().Child("a@k=1.b").get(), &b) << "conditions pick the a to go on from";
    // Index counts only in a one-segment path.
    Add(*second_, "b");
    // The second a now holds B and b, yet index 1 still gives B, the first of them.
    EXPECT_EQ(root_->Childs().Child("a.b", 1).get(), &lastB);
}

// The number is a position among the children of the last a, so "a.1" is y. A negative position
// inside a path gives an empty node, where Child(-1) called directly throws.
TEST_F(ChildPathTest, DeeperNumericSegmentSelectsByPosition) {
    Add(*second_, "x");
    Document& y = Add(*second_, "y");
    EXPECT_EQ(root_->Childs().Child("a.1").get(), &y);
    EXPECT_TRUE(root_->Childs().Child("a.-1")->Name().empty());
    EXPECT_TRUE(root_->Childs().Child("a.7")->Name().empty());
}

// A dot inside double quotes belongs to the value. The second lookup shows that the quoted segment
// also works as the last one.
TEST_F(ChildPathTest, QuotedValueMayHoldDots) {
    Document& dotted = AddWithParameter(*root_, "c", "v", "x.y");
    Document& inner = Add(dotted, "b");
    EXPECT_EQ(root_->Childs().Child("c@v=\"x.y\".b").get(), &inner);
    EXPECT_EQ(root_->Childs().Child("c@v=\"x.y\"").get(), &dotted);
}

// The cut is made at the first dot outside quotes, and the dot itself is dropped. An unclosed
// quote takes in the rest of the path, and "a." gives the same result as "a", so a trailing dot
// leaves no trace.
TEST(PathSyntax, SplitPathHonoursQuotes) {
    struct Case {
        const char* path;
        const char* segment;
        const char* rest;
    };
    const std::vector<Case> cases = {
        {"a", "a", ""},
        {"a.b.c", "a", "b.c"},
        {"a@k=\"1.2\".b", "a@k=\"1.2\"", "b"},
        {"a@k=\"1.2", "a@k=\"1.2", ""},
        {".b", "", "b"},
        {"a.", "a", ""},
    };
    for (const Case& c : cases) {
        const paths::PathSplit split = paths::SplitPath(c.path);
        EXPECT_EQ(split.segment, c.segment) << c.path;
        EXPECT_EQ(split.rest, c.rest) << c.path;
    }
}

// Commas separate the conditions. The leading dot stays in the name, since it marks a field and
// not a parameter for the later matching, and a name without "=" gets an empty value.
TEST(PathSyntax, ConditionListTakesSingleQuotesOffValues) {
    const auto conditions = paths::ParseConditionList("k='1',.f=v w,x");
    ASSERT_EQ(conditions.size(), 3u);
    EXPECT_EQ(conditions[0].name, "k");
    EXPECT_EQ(conditions[0].value, "1");
    EXPECT_EQ(conditions[1].name, ".f");
    EXPECT_EQ(conditions[1].value, "v w");
    EXPECT_EQ(conditions[2].name, "x");
    EXPECT_EQ(conditions[2].value, "");
    EXPECT_TRUE(paths::ParseConditionList("").empty());
}

// Fields have no levels below them, so "x.y" is decided by x and the rest is ignored. Plain "f"
// takes the first field of that name, while the condition on u skips it in favour of the third
// field in the list, F.
TEST(FieldPath, FirstSegmentWithConditionsDecides) {
    Document node;
    node.Fields().AddField("x", "1");
    node.Fields().AddField("f", "first");
    node.Fields().AddField("F", "second");
    node.Fields().Field(2)->Parameters().AddParameter("u", "1");
    EXPECT_EQ(node.Fields().Field("x.y")->Value(), "1");
    EXPECT_EQ(node.Fields().Field("f@u=1")->Value(), "second");
    EXPECT_EQ(node.Fields().Field("f")->Value(), "first");
    EXPECT_TRUE(node.Fields().Field("f@u=2")->Name().empty());
    EXPECT_TRUE(node.Fields().Field("f@u")->Name().empty());
}

// Three items with k set to 1, 1 and 2, and a field f on the middle one only. "k=1,.f=v" thus
// singles out the middle item, while k=1 alone would stop at the first.
class ConditionListTest : public ::testing::Test {
  protected:
    ConditionListTest() {
        for (const char* k : {"1", "1", "2"}) {
            AddWithParameter(*root_, "item", "k", k);
        }
        root_->Childs().Child(1)->Fields().AddField("f", "v");
    }
    DocumentPtr root_ = std::make_shared<Document>();
};

TEST_F(ConditionListTest, RemoveChildRemovesTheFirstThatQualifies) {
    // Holding the node keeps it alive after removal, so its address cannot be reused and the
    // comparisons below stay meaningful.
    const DocumentPtr second = root_->Childs().Child(1);
    EXPECT_TRUE(root_->Childs().RemoveChild("ITEM", "k=1,.f=v"));
    EXPECT_EQ(root_->Childs().Count(), 2);
    EXPECT_NE(root_->Childs().Child(0).get(), second.get());
    EXPECT_NE(root_->Childs().Child(1).get(), second.get());
    EXPECT_TRUE(root_->Childs().RemoveChild("item", "k=9")) << "no match is still true";
    EXPECT_EQ(root_->Childs().Count(), 2);
}

// A plain name in the list tests a parameter, and one with a leading dot tests a field. Without
// conditions the first child with the name is returned; passing false makes the name count letter
// case.
TEST_F(ConditionListTest, SearchChildMatchesParametersAndFields) {
    EXPECT_EQ(root_->Childs().SearchChild("item", "k=1,.f=v").get(), root_->Childs().Child(1).get());
    EXPECT_EQ(root_->Childs().SearchChild("item", "k=2").get(), root_->Childs().Child(2).get());
    EXPECT_EQ(root_->Childs().SearchChild("item").get(), root_->Childs().Child(0).get());
    EXPECT_TRUE(root_->Childs().SearchChild("ITEM", "", false)->Name().empty());
    EXPECT_TRUE(root_->Childs().SearchChild("item", ".f=V")->Name().empty()) << "values count letter case";
}

TEST_F(ConditionListTest, MultiLevelSearchFindsDeeperChildrenInOrder) {
    Document& host = *root_->Childs().Child(2);
    Document& level2 = Add(host, "group");
    Document& deep = AddWithParameter(level2, "Target", "k", "1");
    deep.Fields().AddField("f", "v");
    // Without the fourth argument only direct children are looked at, so the deeper Target is
    // missed.
    EXPECT_TRUE(root_->Childs().SearchChild("target", "k=1,.f=v")->Name().empty());
    EXPECT_EQ(root_->Childs().SearchChild("target", "k=1,.f=v", false, true).get(), &deep)
        << "below the first level case is ignored";
    // A nearer match in an earlier subtree wins over a deeper one.
    Document& nearer = AddWithParameter(*root_->Childs().Child(0), "target", "k", "1");
    nearer.Fields().AddField("f", "v");
    EXPECT_EQ(root_->Childs().SearchChild("target", "k=1,.f=v", true, true).get(), &nearer);
}

// SearchChild2 and SearchField return the last match, unlike SearchChild, which returns the first.
// With case ignored, the later entry wins over the earlier one; with false only the exact spelling
// counts.
TEST(Search, SearchChild2AndSearchFieldTakeTheLastMatch) {
    Document root;
    Document& upper = Add(root, "A");
    Document& lower = Add(root, "a");
    EXPECT_EQ(root.Childs().SearchChild2("a").get(), &lower);
    EXPECT_EQ(root.Childs().SearchChild2("A", false).get(), &upper);
    EXPECT_TRUE(root.Childs().SearchChild2("b")->Name().empty());
    root.Fields().AddField("F", "1");
    root.Fields().AddField("f", "2");
    EXPECT_EQ(root.Fields().SearchField("F")->Value(), "2");
    EXPECT_EQ(root.Fields().SearchField("F", false)->Value(), "1");
    EXPECT_TRUE(root.Fields().SearchField("g")->Name().empty());
}

// Searching from a document covers its whole subtree and compares names exactly. The branch under
// a has no match, so the search must come back out of it and go on into b and c.
TEST(Search, DocumentSearchChildFindsAnyDepthWithExactName) {
    Document root;
    Document& a = Add(root, "a");
    Add(a, "x");
    Document& b = Add(root, "b");
    Document& deep = AddWithParameter(Add(b, "c"), "Needle", "k", "2");
    EXPECT_EQ(root.SearchChild("Needle", "k=2").get(), &deep);
    EXPECT_TRUE(root.SearchChild("needle")->Name().empty());
    EXPECT_TRUE(root.SearchChild("Needle", "k=3")->Name().empty());
    EXPECT_EQ(root.SearchChild("b").get(), &b);
}

// Two shapes of cycle are tried: the root below its own child, then a child that holds itself. The
// name is absent on purpose, because a search that finds something could stop before it went
// round.
TEST(Search, CyclesMadeWithSetChildEnd) {
    auto root = std::make_shared<Document>();
    Document& a = Add(*root, "a");
    a.Childs().AddChild("placeholder");
    a.Childs().SetChild(0, root);  // root now holds itself two levels down
    EXPECT_TRUE(root->SearchChild("missing")->Name().empty());
    EXPECT_TRUE(root->Childs().SearchChild("missing", "", true, true)->Name().empty());
    // Replaces the root in that slot, so the first cycle ends as the second one begins.
    a.Childs().SetChild(0, root->Childs().Child(0));  // a holds itself
    EXPECT_TRUE(root->SearchChild("missing")->Name().empty());
    a.Childs().RemoveChild(0);  // break the cycle so the tree is released
}

// The contents of the children named r are merged into one new node, which takes the requested
// name and the root's password and crypt type. The child named other adds nothing. Fields are
// copied too, so editing the result leaves the tree as it was.
TEST(GetChilds, CopiesContentsOfMatchingChildren) {
    auto root = std::make_shared<Document>();
    root->EncodePassword("pw");
    root->CryptType(5);
    Add(*root, "r").Fields().AddField("f", "1");
    Add(*root, "r").Fields().AddField("f", "2");
    Add(*root, "other").Fields().AddField("f", "3");
    const DocumentPtr copy = root->GetChilds("r");
    EXPECT_EQ(copy->Name(), "r");
    EXPECT_EQ(copy->EncodePassword(), "pw");
    EXPECT_EQ(copy->CryptType(), 5);
    ASSERT_EQ(copy->Fields().Count(), 2);
    EXPECT_EQ(copy->Fields().Field(0)->Value(), "1");
    EXPECT_EQ(copy->Fields().Field(1)->Value(), "2");
    copy->Fields().Field(0)->Value("changed");
    EXPECT_EQ(root->Childs().Child(0)->Fields().Field(0)->Value(), "1") << "the result is a copy";
}

// The match lies on the second level, and there its own fields are left out: "skipped" is missing,
// while the field of its child inner is carried. With true as the third argument only the first
// level counts, so nothing is gathered.
TEST(GetChilds, DeeperLevelsCarryOnlyChildNodesContents) {
    auto root = std::make_shared<Document>();
    Document& holder = Add(*root, "holder");
    Document& grand = AddWithParameter(holder, "r", "k", "1");
    grand.Fields().AddField("skipped", "x");
    Add(grand, "inner").Fields().AddField("carried", "y");
    const DocumentPtr all = root->GetChilds("r", "k=1");
    EXPECT_TRUE(all->Fields().Field("skipped")->Name().empty());
    EXPECT_EQ(all->Fields().Field("carried")->Value(), "y");
    EXPECT_EQ(root->GetChilds("r", "k=1", true)->Fields().Count(), 0);
    EXPECT_EQ(root->GetChilds("r", "k=2")->Fields().Count(), 0);
}

// The attribute u exists both on field f and on node c with different texts, which shows which of
// the two a path has read.
class SelectSingleNodeTest : public ::testing::Test {
  protected:
    SelectSingleNodeTest() {
        root_->Fields().AddField("top", "T");
        Document& a = Add(*root_, "a");
        a.Fields().AddField("f", "F value");
        a.Fields().Field("f")->Parameters().AddParameter("u", "field attribute");
        Document& c = AddWithParameter(a, "c", "u", "node attribute");
        c.Fields().AddField("g", "1");
    }
    DocumentPtr root_ = std::make_shared<Document>();
};

TEST_F(SelectSingleNodeTest, ReadsValuesAttributesAndChildText) {
    struct Case {
        const char* path;
        std::string expected;
    };
    // A path that ends at a child node gives that node as a complete XML text, with its own
    // declaration, attributes and indented fields.
    const std::string cText =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" application=\"Tamix Launcher\"?>\r\n"
        "<c u=\"node attribute\">\r\n\t<g>1</g>\r\n</c>\r\n";
    // A last segment starting with "@" reads a parameter of the field or node before it; otherwise
    // the last name may be a field, giving its value, or a child, giving its XML. Whatever is
    // missing on the way gives an empty text and no error.
    const std::vector<Case> cases = {
        {"top", "T"},
        {"a.f", "F value"},
        {"a.f.@u", "field attribute"},
        {"a.c.@u", "node attribute"},
        {"a.c.@missing", ""},
        {"a.c", cText},
        {"a.missing", ""},
        {"missing.f", ""},
        {"a.@u", ""},  // no usable dot
        {".@u", ""},
        {"nothing", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(root_->SelectSingleNode(c.path), c.expected) << c.path;
    }
}

TEST_F(SelectSingleNodeTest, ChildNameGivesItsXmlText) {
    const std::string text = root_->SelectSingleNode("a");
    // Searching backwards from position 0 can match only at the start, so the declaration must
    // come first.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"", 0), 0u);
    EXPECT_NE(text.find("\t<f u=\"field attribute\">F value</f>\r\n"), std::string::npos);
}

TEST(Sort, FieldsIgnoreCaseChildrenCountIt) {
    struct Case {
        bool ascend;
        std::vector<std::string> fields;
        std::vector<std::string> children;
    };
    const std::vector<Case> cases = {
        {true, {"A", "b", "c"}, {"A", "b", "c"}},
        {false, {"c", "b", "A"}, {"c", "b", "A"}},
    };
    for (const Case& c : cases) {
        Document node;
        for (const char* name : {"b", "A", "c"}) {
            node.Fields().AddField(name, "");
            Add(node, name);
        }
        node.Fields().Sort(c.ascend);
        node.Sort(c.ascend);
        std::vector<std::string> fields;
        for (const FieldPtr& field : node.Fields().Items()) {
            fields.push_back(field->Name());
        }
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(ChildNames(node), c.children);
    }
    // The names above sort alike with or without regard to case; this set shows the difference.
    // Children compare by character code, so "B" (66) comes before "a" (97).
    Document mixed;
    for (const char* name : {"b", "a", "B"}) {
        Add(mixed, name);
    }
    mixed.Sort();
    EXPECT_EQ(ChildNames(mixed), (std::vector<std::string>{"B", "a", "b"})) << "capitals sort first";
}

// k and K are equal to the sort, so they must keep the order in which they were added: a moves to
// the front, then value 1 comes before value 2.
TEST(Sort, EqualFieldNamesKeepTheirOrder) {
    Document node;
    node.Fields().AddField("k", "1");
    node.Fields().AddField("a", "");
    node.Fields().AddField("K", "2");
    node.Fields().Sort();
    EXPECT_EQ(node.Fields().Field(1)->Value(), "1");
    EXPECT_EQ(node.Fields().Field(2)->Value(), "2");
}

}  // namespace
}  // namespace docstore

/*
 * Exercises the document store's in-memory tree: nodes that hold child nodes, fields and
 * parameters, each collection reachable by name or by position. The tests build small trees
 * directly, without loading any text, and pin down what callers depend on: names are trimmed and
 * checked, lookups ignore letter case, and a missing item comes back as an empty object instead of
 * null. Failures show in different ways, as a StoreError, an out_of_range exception, false or a
 * returned 0, so the tests often look at the list afterwards too. Nodes are shared by pointer,
 * which makes cycles possible, and tests that form one break it again.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "docstore/docstore.h"

using docstore::Document;
using docstore::DocumentPtr;
using docstore::StoreError;

namespace {

// Returns the names in list order, so one comparison checks both which children exist and where
// they stand.
std::vector<std::string> ChildNames(const Document& node) {
    std::vector<std::string> names;
    for (const DocumentPtr& child : node.Childs().Items()) {
        names.push_back(child->Name());
    }
    return names;
}

// Hands back a copy of the error so that its parts can be checked after the catch. If nothing is
// raised, the test is marked as failed and an error numbered 0 is returned, letting the caller run
// on; exceptions of another type pass through.
template <typename Fn>
StoreError CatchStoreError(Fn fn) {
    try {
        fn();
    } catch (const StoreError& error) {
        return error;
    }
    ADD_FAILURE() << "no StoreError raised";
    return StoreError(0, "", "");
}

}  // namespace

TEST(DocumentTest, FreshNodeHasInitialValues) {
    auto node = std::make_shared<Document>();
    EXPECT_EQ(node->Name(), "");
    EXPECT_EQ(node->Version(), "1.0");
    EXPECT_EQ(node->Encoding(), "ISO-8859-1");
    EXPECT_FALSE(node->StopOnLoadError());
    EXPECT_FALSE(node->Busy());
    EXPECT_EQ(node->CryptType(), 0);
    EXPECT_EQ(node->EncodePassword(), "");
    EXPECT_EQ(node->Fields().Count(), 0);
    EXPECT_EQ(node->Parameters().Count(), 0);
    EXPECT_EQ(node->Childs().Count(), 0);
    // Two calls give the same collection object, so changes made through the accessor last.
    EXPECT_EQ(&node->Fields(), &node->Fields());
}

// Trimming comes before the check for blanks, so outer spaces are fine and only inner ones are
// refused. A refused name leaves the former one in place, and an empty name is accepted.
TEST(DocumentTest, NameIsTrimmedAndInnerBlankRefused) {
    Document node;
    node.Name("  Rules ");
    EXPECT_EQ(node.Name(), "Rules");
    StoreError error = CatchStoreError([&] { node.Name("two words"); });
    EXPECT_EQ(error.Number, 10007);
    EXPECT_EQ(error.Source, "xDocument.Name");
    EXPECT_EQ(error.Description, "Spaces found in name");
    EXPECT_EQ(node.Name(), "Rules");
    node.Name("");
    EXPECT_EQ(node.Name(), "");
    node.Name("a\tb");  // only the space character counts as a blank
    EXPECT_EQ(node.Name(), "a\tb");
}

// Fields and parameters apply the same naming rule as nodes but report number 1, not 10007, so a
// caller cannot test for one number across the three types.
TEST(DocumentTest, FieldAndParameterNamesUseTheirOwnError) {
    docstore::Field field;
    StoreError fieldError = CatchStoreError([&] { field.Name("a b"); });
    EXPECT_EQ(fieldError.Number, 1);
    EXPECT_EQ(fieldError.Source, "Name");
    EXPECT_EQ(fieldError.Description, "Spaces found in the name");
    docstore::Parameter parameter;
    parameter.Name(" Min ");
    EXPECT_EQ(parameter.Name(), "Min");
    StoreError parameterError = CatchStoreError([&] { parameter.Name("x y"); });
    EXPECT_EQ(parameterError.Number, 1);
    EXPECT_EQ(parameter.Name(), "Min");
}

TEST(DocumentTest, VersionAndEncodingDefaultsOnlyWhileEmpty) {
    Document node;
    node.Version("2.0");
    node.Encoding("UTF-8");
    EXPECT_EQ(node.Version(), "2.0");
    EXPECT_EQ(node.Encoding(), "UTF-8");
    // An empty version does not stay empty for the reader: the default "1.0" comes back.
    node.Version("");
    EXPECT_EQ(node.Version(), "1.0");
}

// The setter compares with the node's own value and goes down only on a difference. Here the root
// is already true when it is set the second time, so the false given to a and b in between
// survives.
TEST(DocumentTest, StopOnLoadErrorPassesDownOnlyWhenItChanges) {
    auto root = std::make_shared<Document>();
    root->Childs().AddChild("a");
    root->Childs().Child(0)->Childs().AddChild("b");
    root->StopOnLoadError(true);
    DocumentPtr a = root->Childs().Child(0);
    DocumentPtr b = a->Childs().Child(0);
    EXPECT_TRUE(a->StopOnLoadError());
    EXPECT_TRUE(b->StopOnLoadError());
    a->StopOnLoadError(false);
    EXPECT_FALSE(b->StopOnLoadError());
    root->StopOnLoadError(true);  // unchanged at the root: nothing below changes
    EXPECT_FALSE(a->StopOnLoadError());
    EXPECT_FALSE(b->StopOnLoadError());
}

TEST(DocumentTest, StopOnLoadErrorEndsOnACycle) {
    auto root = std::make_shared<Document>();
    root->Childs().AddChild("a");
    DocumentPtr a = root->Childs().Child(0);
    a->Childs().AddChild("x");
    // The root now lies below its own child. Passing the flag down still ends, because on coming
    // back to the root the value is no longer a change.
    ASSERT_TRUE(a->Childs().SetChild(0, root));
    root->StopOnLoadError(true);
    EXPECT_TRUE(a->StopOnLoadError());
    a->Childs().RemoveChild(0);  // break the cycle so the tree is released
}

// The index counts among children of the same name, not in the whole list, and the name matches in
// either case: "A" with 0 finds the first "a".
TEST(DocumentsTest, ChildByNameAndIndexIgnoresCase) {
    Document node;
    node.Childs().AddChild("a");
    node.Childs().AddChild("a");
    node.Childs().Child(0)->Fields().AddField("n", "first");
    node.Childs().Child(1)->Fields().AddField("n", "second");
    EXPECT_EQ(node.Childs().Child("a", 1)->Fields().Field("n")->Value(), "second");
    EXPECT_EQ(node.Childs().Child("A", 0)->Fields().Field("n")->Value(), "first");
    EXPECT_EQ(node.Childs().Count("A"), 2);
    EXPECT_EQ(node.Childs().Count(), 2);
}

// Each failed lookup makes a fresh node outside the tree, so a field added to it is lost and two
// lookups give different addresses. Test for an empty name, not for null. A position past the end
// is treated as missing, but a negative one throws.
TEST(DocumentsTest, MissingChildIsANewDetachedNode) {
    Document node;
    node.Childs().AddChild("a");
    DocumentPtr missing = node.Childs().Child("zz", 0);
    EXPECT_EQ(missing->Name(), "");
    missing->Fields().AddField("f", "1");
    EXPECT_EQ(node.Childs().Child("zz", 0)->Fields().Count(), 0);
    EXPECT_NE(node.Childs().Child(5).get(), node.Childs().Child(5).get());
    EXPECT_EQ(node.Childs().Child(1)->Name(), "");
    EXPECT_THROW(node.Childs().Child(-1), std::out_of_range);
}

// The new child goes in front of the one at the index, and its position is returned; without an
// index it goes to the end. An empty name in Count sets no filter, so it counts all four.
TEST(DocumentsTest, AddChildInsertsAtIndex) {
    Document node;
    node.Childs().AddChild("a");
    node.Childs().AddChild("c");
    EXPECT_EQ(node.Childs().AddChild("b", 0), 0);
    EXPECT_EQ(ChildNames(node), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(node.Childs().AddChild("d", 1), 1);
    EXPECT_EQ(ChildNames(node), (std::vector<std::string>{"b", "d", "a", "c"}));
    EXPECT_EQ(node.Childs().Count(""), 4);
    EXPECT_EQ(node.Childs().AddChild("e"), 4);
}

// Both a bad index and a bad name must be refused before the list changes, so no half-made child
// is left behind.
TEST(DocumentsTest, FailedAddChildLeavesTheListAsItWas) {
    Document node;
    node.Childs().AddChild("a");
    EXPECT_THROW(node.Childs().AddChild("b", 2), std::out_of_range);
    StoreError error = CatchStoreError([&] { node.Childs().AddChild("two words"); });
    EXPECT_EQ(error.Number, 10007);
    EXPECT_EQ(ChildNames(node), (std::vector<std::string>{"a"}));
}

// A child starts with the defaults even if the parent's values differ. StopOnLoadError reaches
// children only at the moment it is set, so one added later does not get it.
TEST(DocumentsTest, NewChildDoesNotInheritFromParent) {
    Document node;
    node.CryptType(5);
    node.EncodePassword("pw");
    node.StopOnLoadError(true);
    node.Childs().AddChild("a");
    DocumentPtr child = node.Childs().Child(0);
    EXPECT_EQ(child->CryptType(), 0);
    EXPECT_EQ(child->EncodePassword(), "");
    EXPECT_FALSE(child->StopOnLoadError());
}

// The result depends on the kind of key: a position outside the list gives false, but a name that
// matches nothing gives true. True therefore does not prove that something was removed; compare
// the counts for that.
TEST(DocumentsTest, RemoveChildByPositionAndName) {
    Document node;
    for (const char* name : {"a", "b", "c"}) {
        node.Childs().AddChild(name);
    }
    EXPECT_FALSE(node.Childs().RemoveChild(3));
    EXPECT_FALSE(node.Childs().RemoveChild(-1));
    EXPECT_TRUE(node.Childs().RemoveChild("zz"));
    EXPECT_EQ(node.Childs().Count(), 3);
    EXPECT_TRUE(node.Childs().RemoveChild("B"));
    EXPECT_EQ(ChildNames(node), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(node.Childs().RemoveChild(0));
    EXPECT_EQ(ChildNames(node), (std::vector<std::string>{"c"}));
}

// The list keeps the given pointer and makes no copy, so a field added later is visible through
// the tree, and one node may stand at two positions. Unlike RemoveChild, an unknown name gives
// false here, as does a null node.
TEST(DocumentsTest, SetChildStoresTheNodeItself) {
    Document node;
    node.Childs().AddChild("a");
    node.Childs().AddChild("b");
    auto n = std::make_shared<Document>();
    n->Name("n");
    EXPECT_TRUE(node.Childs().SetChild(0, n));
    n->Fields().AddField("late", "1");
    EXPECT_EQ(node.Childs().Child(0)->Fields().Field("late")->Value(), "1");
    EXPECT_EQ(node.Childs().Child(0).get(), n.get());
    EXPECT_FALSE(node.Childs().SetChild(2, n));
    EXPECT_FALSE(node.Childs().SetChild("zz", n));
    EXPECT_TRUE(node.Childs().SetChild("B", n));
    EXPECT_EQ(ChildNames(node), (std::vector<std::string>{"n", "n"}));
    EXPECT_FALSE(node.Childs().SetChild(0, nullptr));
}

// A text that reads wholly as a decimal number is a position, with outer blanks, a sign and an
// exponent allowed. Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, and a
// number too large for 32 bits is held at 2147483647. Hexadecimal, "inf" and unfinished numbers
// count as names.
TEST(NameOrIndexTest, NumericTextSelectsByPosition) {
    struct Case {
        docstore::NameOrIndex key;
        bool isIndex;
        int32_t index;
    };
    const Case cases[] = {
        {2, true, 2},       {"2", true, 2},   {" -3 ", true, -3}, {"+4", true, 4},
        {"2.5", true, 2},   {"3.5", true, 4}, {2.5, true, 2},     {"1e1", true, 10},
        {"x2", false, 0},   {"", false, 0},   {"2x", false, 0},   {"inf", false, 0},
        {"0x10", false, 0}, {"1e", false, 0}, {".", false, 0},    {"99999999999", true, 2147483647},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.key.IsIndex(), c.isIndex) << c.key.Name();
        // For a name the index has no meaning, so the 0 in those rows is never compared.
        if (c.isIndex) {
            EXPECT_EQ(c.key.Index(), c.index);
        }
    }
}

// Angle brackets are stored as entities and turned back on reading, so a value given as "a&gt;b"
// reads as "a>b". An ampersand entity is left as it is in both directions, and the caller's own
// string does not change.
TEST(FieldsTest, ValueIsStoredEscaped) {
    docstore::Field field;
    field.Value("1<2");
    EXPECT_EQ(field.Value(), "1<2");
    EXPECT_EQ(field.StoredValue(), "1&lt;2");
    field.Value("a&gt;b");
    EXPECT_EQ(field.Value(), "a>b");
    field.Value("a&amp;b");
    EXPECT_EQ(field.Value(), "a&amp;b");
    std::string mine = "x<y";
    field.Value(mine);
    EXPECT_EQ(mine, "x<y");
}

// The result is the new field's position, but a refused name also gives 0, the same as a first
// successful add. The count tells the two apart: it stays at 3 after "bad name".
TEST(FieldsTest, AddFieldSetsEverythingOrNothing) {
    docstore::Fields fields;
    EXPECT_EQ(fields.AddField("a", "1"), 0);
    EXPECT_EQ(fields.AddField("b"), 1);
    EXPECT_EQ(fields.Field(0)->CryptType(), 3);
    EXPECT_EQ(fields.AddField("c", "v", "pw", 7), 2);
    EXPECT_EQ(fields.Field("C")->EncodePassword(), "pw");
    EXPECT_EQ(fields.Field("c")->CryptType(), 7);
    EXPECT_EQ(fields.AddField("bad name", "v"), 0);
    EXPECT_EQ(fields.Count(), 3);
}

// Name and value both ignore case, and an empty name sets no filter. "yes" matches the values of
// Min and other, giving 2; adding the name "min" leaves 1.
TEST(FieldsTest, CountByNameValueOrBoth) {
    docstore::Fields fields;
    fields.AddField("Min", "yes");
    fields.AddField("MIN", "no");
    fields.AddField("other", "YES");
    EXPECT_EQ(fields.Count(), 3);
    EXPECT_EQ(fields.Count("min"), 2);
    EXPECT_EQ(fields.Count("", "yes"), 2);
    EXPECT_EQ(fields.Count("min", "Yes"), 1);
}

TEST(FieldsTest, RemoveFieldAndMissingField) {
    docstore::Fields fields;
    fields.AddField("a");
    fields.AddField("b");
    EXPECT_TRUE(fields.RemoveField("zz"));
    EXPECT_FALSE(fields.RemoveField(5));
    EXPECT_EQ(fields.Count(), 2);
    EXPECT_TRUE(fields.RemoveField("A"));
    EXPECT_EQ(fields.Field(0)->Name(), "b");
    EXPECT_EQ(fields.Field("zz")->Name(), "");
    EXPECT_THROW(fields.Field(-1), std::out_of_range);
}

// The list becomes Min, b, c, 2. Looking up "2" gives position 2, which is c, so the parameter
// really named "2" cannot be reached by that text.
TEST(ParametersTest, AddLookUpAndRemove) {
    docstore::Parameters parameters;
    EXPECT_EQ(parameters.AddParameter(" Min ", "1"), 0);
    EXPECT_EQ(parameters.Parameter("min")->Name(), "Min");
    EXPECT_EQ(parameters.AddParameter("bad name", "1"), 0);
    EXPECT_EQ(parameters.Count(), 1);
    parameters.AddParameter("b", "2");
    parameters.AddParameter("c", "3");
    parameters.AddParameter("2", "named two");
    EXPECT_EQ(parameters.Parameter("2")->Name(), "c");  // a numeric text is a position
    EXPECT_EQ(parameters.Parameter("x2")->Name(), "");
    EXPECT_TRUE(parameters.RemoveParameter("nothing"));
    EXPECT_EQ(parameters.Count(), 4);
    EXPECT_TRUE(parameters.RemoveParameter(0));
    EXPECT_EQ(parameters.Parameter(0)->Name(), "b");
    EXPECT_EQ(parameters.Parameter(1)->Name(), "c");
    EXPECT_FALSE(parameters.RemoveParameter(9));
    EXPECT_THROW(parameters.Parameter(-2), std::out_of_range);
}

// Only complete entities are turned back: "&lt" without its semicolon stays. In "&&lt;;" the
// middle part becomes "<", and the outer "&" and ";" remain.
TEST(MarkupTest, EscapeAndUnescapeOnlyAngleBrackets) {
    EXPECT_EQ(docstore::EscapeMarkup("A<B>C & \"q\""), "A&lt;B&gt;C & \"q\"");
    EXPECT_EQ(docstore::UnescapeMarkup("&lt;&gt;&amp;&lt"), "<>&amp;&lt");
    EXPECT_EQ(docstore::UnescapeMarkup("&&lt;;"), "&<;");
}

// A chain of 200,000 nodes, each owned by the one above. If each destructor called the next, the
// stack would run out, so the release has to work without nesting. The raw pointer is enough while
// building, since the root keeps the chain alive.
TEST(DocumentTest, DeepTreeIsReleasedWithoutDeepRecursion) {
    auto root = std::make_shared<Document>();
    Document* node = root.get();
    for (int i = 0; i < 200000; ++i) {
        node->Childs().AddChild("n");
        node = node->Childs().Items().back().get();
    }
    root.reset();
    SUCCEED();
}

/*
 * Builds Document trees, exports them as XML and compares the text, from a single bare node to
 * cycles and a chain 3000 levels deep. Trees are put together through Parameters(), Fields() and
 * Childs(), then XMLExport turns them into text that is checked whole or by the part that matters.
 * Two tests pass such text to XMLImport to show what a round trip keeps. The last test covers
 * AppendString, which joins many pieces into one string.
 */
#include <gtest/gtest.h>

#include <string>

#include "docstore/docstore.h"

using docstore::Document;
using docstore::DocumentPtr;

namespace {

// The worked example: Config with parameter id, two fields and the children Group and Leaf.
DocumentPtr MakeConfig() {
    auto config = std::make_shared<Document>();
    config->Name("Config");
    config->Parameters().AddParameter("id", "7");
    // The '<' in the value has to come out as &lt; in the text, and as '<' again after import.
    config->Fields().AddField("mode", "A<B");
    config->Fields().Field("mode")->Parameters().AddParameter("unit", "ms");
    config->Fields().AddField("empty", "");
    config->Childs().AddChild("Group");
    DocumentPtr group = config->Childs().Child("Group");
    group->Parameters().AddParameter("n", "2");
    group->Fields().AddField("x", "1");
    // Leaf gets a parameter but no fields or children, so it is written as <Leaf on="Y"/>, the
    // same form a field without a value has.
    config->Childs().AddChild("Leaf");
    config->Childs().Child("Leaf")->Parameters().AddParameter("on", "Y");
    return config;
}

// Must agree with MakeConfig line by line: CRLF after each line, one tab per level, and the fields
// of a node before its children.
const char* const kConfigText =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" application=\"Tamix Launcher\"?>\r\n"
    "<Config id=\"7\">\r\n"
    "\t<mode unit=\"ms\">A&lt;B</mode>\r\n"
    "\t<empty/>\r\n"
    "\t<Group n=\"2\">\r\n"
    "\t\t<x>1</x>\r\n"
    "\t</Group>\r\n"
    "\t<Leaf on=\"Y\"/>\r\n"
    "</Config>\r\n";

}  // namespace

TEST(XmlWriterTest, WorkedExampleGivesItsNineLines) {
    EXPECT_EQ(MakeConfig()->XMLExport(), kConfigText);
}

// The text does not say whether an empty element was a field or a child. Leaf goes out as a child
// and comes back as the third field, which leaves Group, an element with an element inside, as the
// one child.
TEST(XmlWriterTest, WorkedExampleReadsBackWithLeafAsField) {
    auto unnamed = std::make_shared<Document>();
    ASSERT_TRUE(unnamed->XMLImport(kConfigText));
    EXPECT_EQ(unnamed->Name(), "Config");
    EXPECT_EQ(unnamed->Parameters().Parameter("id")->Value(), "7");
    ASSERT_EQ(unnamed->Fields().Count(), 3);
    EXPECT_EQ(unnamed->Fields().Field(0)->Name(), "mode");
    EXPECT_EQ(unnamed->Fields().Field(0)->Value(), "A<B");
    EXPECT_EQ(unnamed->Fields().Field(0)->Parameters().Parameter("unit")->Value(), "ms");
    EXPECT_EQ(unnamed->Fields().Field(1)->Name(), "empty");
    EXPECT_EQ(unnamed->Fields().Field(1)->Value(), "");
    EXPECT_EQ(unnamed->Fields().Field(2)->Name(), "Leaf");
    EXPECT_EQ(unnamed->Fields().Field(2)->Parameters().Parameter("on")->Value(), "Y");
    ASSERT_EQ(unnamed->Childs().Count(), 1);
    DocumentPtr group = unnamed->Childs().Child(0);
    EXPECT_EQ(group->Name(), "Group");
    EXPECT_EQ(group->Parameters().Parameter("n")->Value(), "2");
    EXPECT_EQ(group->Fields().Field("x")->Value(), "1");

    // A node that has a name before the import keeps it, and the attributes of the outer element
    // are not taken over: id is missing, while the three fields and the child are read as before.
    auto named = std::make_shared<Document>();
    named->Name("Rules");
    ASSERT_TRUE(named->XMLImport(kConfigText));
    EXPECT_EQ(named->Name(), "Rules");
    EXPECT_EQ(named->Parameters().Count(), 0);
    EXPECT_EQ(named->Fields().Count(), 3);
    EXPECT_EQ(named->Childs().Count(), 1);
}

TEST(XmlWriterTest, FreshNodeExportsEmptyTextAndIsNamedXml) {
    Document node;
    EXPECT_EQ(node.XMLExport(), "");
    EXPECT_EQ(node.Name(), "xml");
    EXPECT_FALSE(node.Busy());
}

// A name or a single parameter is enough for a node to be written. With neither fields nor
// children it is one line without the <?xml ...?> header, and a node with no name of its own uses
// "xml" as its element name.
TEST(XmlWriterTest, NodeWithoutContentIsOneEmptyElement) {
    Document node;
    node.Name("Rules");
    EXPECT_EQ(node.XMLExport(), "<Rules/>\r\n");
    node.Parameters().AddParameter("a", "1");
    EXPECT_EQ(node.XMLExport(), "<Rules a=\"1\"/>\r\n");
    EXPECT_EQ(node.Version(), "1.0");
    Document unnamedWithAttribute;
    unnamedWithAttribute.Parameters().AddParameter("a", "1");
    EXPECT_EQ(unnamedWithAttribute.XMLExport(), "<xml a=\"1\"/>\r\n");
}

TEST(XmlWriterTest, FieldValuesAndAttributes) {
    struct Case {
        const char* value;
        const char* line;
    };
    // Only '<' and '>' are replaced, '&' passes through. Three blanks count as a value, so they do
    // not collapse to <f/>, and line breaks inside a value are kept without added indentation.
    const Case cases[] = {
        {"", "\t<f/>\r\n"},          {"A<B>C", "\t<f>A&lt;B&gt;C</f>\r\n"},     {"a&b", "\t<f>a&b</f>\r\n"},
        {"   ", "\t<f>   </f>\r\n"}, {"l1\r\n\tl2", "\t<f>l1\r\n\tl2</f>\r\n"},
    };
    for (const Case& c : cases) {
        Document node;
        node.Name("r");
        node.Fields().AddField("f", c.value);
        std::string text = node.XMLExport();
        std::string expected = std::string("<r>\r\n") + c.line + "</r>\r\n";
        // Guards the subtraction below: if the text were shorter than expected, the unsigned
        // difference would wrap around and substr would throw. Comparing only the tail leaves the
        // header line out of it.
        ASSERT_GE(text.size(), expected.size());
        EXPECT_EQ(text.substr(text.size() - expected.size()), expected) << c.value;
    }
    Document quoted;
    quoted.Name("r");
    quoted.Parameters().AddParameter("q", "say \"hi\"");
    EXPECT_EQ(quoted.XMLExport(), "<r q=\"say \"hi\"\"/>\r\n");  // written as it is
}

TEST(XmlWriterTest, UnnamedChildIsLeftOutWithItsSubtree) {
    Document node;
    node.Name("r");
    node.Childs().AddChild("");
    // "deep" hangs below the nameless child, so it may not appear although it is itself a valid
    // node; its sibling b must still be written at its normal depth.
    node.Childs().Child(0)->Childs().AddChild("deep");
    node.Childs().AddChild("b");
    node.Childs().Child("b")->Fields().AddField("f", "1");
    std::string text = node.XMLExport();
    EXPECT_EQ(text.find("deep"), std::string::npos);
    EXPECT_NE(text.find("\t<b>\r\n\t\t<f>1</f>\r\n\t</b>\r\n"), std::string::npos);
}

TEST(XmlWriterTest, HeaderFillsDefaultsButKeepsAGivenVersion) {
    Document node;
    node.Name("r");
    node.Fields().AddField("f", "1");
    // Called only for its side effect: exporting fills in the version that the next line reads.
    node.XMLExport();
    EXPECT_EQ(node.Version(), "1.0");
    node.Version("2.0");
    node.Encoding("UTF-8");
    EXPECT_TRUE(node.XMLExport().starts_with(
        "<?xml version=\"2.0\" encoding=\"UTF-8\" application=\"Tamix Launcher\"?>\r\n<r>\r\n"));
}

TEST(XmlWriterTest, NodePlacedInsideItselfIsNotWrittenAgain) {
    auto root = std::make_shared<Document>();
    root->Name("root");
    root->Childs().AddChild("a");
    DocumentPtr a = root->Childs().Child(0);
    a->Fields().AddField("f", "1");
    a->Childs().AddChild("placeholder");
    // Puts root in the place of the placeholder, which makes the loop root -> a -> root. The
    // export writes a with its field and stops where root would begin again.
    ASSERT_TRUE(a->Childs().SetChild(0, root));
    EXPECT_EQ(root->XMLExport(),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" application=\"Tamix Launcher\"?>\r\n"
              "<root>\r\n\t<a>\r\n\t\t<f>1</f>\r\n\t</a>\r\n</root>\r\n");
    EXPECT_FALSE(root->Busy());
    // root and a hold each other through shared pointers; without this removal neither count would
    // reach zero and both would leak.
    a->Childs().RemoveChild(0);
}

TEST(XmlWriterTest, CycleBelowTheExportedNodeIsCut) {
    auto root = std::make_shared<Document>();
    root->Name("root");
    root->Childs().AddChild("b");
    DocumentPtr b = root->Childs().Child(0);
    b->Childs().AddChild("c");
    DocumentPtr c = b->Childs().Child(0);
    c->Childs().AddChild("x");
    ASSERT_TRUE(c->Childs().SetChild(0, b));  // b -> c -> b
    std::string text = root->XMLExport();
    // The child of c is b, which is still being written, so it is skipped. c still has an entry in
    // its child list and therefore gets an opening and a closing line, not <c/>.
    EXPECT_EQ(text.substr(text.find("<root>")),
              "<root>\r\n\t<b>\r\n\t\t<c>\r\n\t\t</c>\r\n\t</b>\r\n</root>\r\n");
    // The cut leaves no marks behind: exporting b itself works the same way.
    EXPECT_NE(b->XMLExport().find("<b>\r\n\t<c>\r\n\t</c>\r\n</b>"), std::string::npos);
    // Opens the loop b -> c -> b again so that the nodes can be freed.
    c->Childs().RemoveChild(0);
}

TEST(XmlWriterTest, SharedNodeIsWrittenWhereverItStands) {
    Document root;
    root.Name("r");
    auto shared = std::make_shared<Document>();
    shared->Name("s");
    shared->Fields().AddField("v", "1");
    root.Childs().AddChild("a");
    root.Childs().AddChild("b");
    // The same node now stands in two places, neither inside the other. Only a node on the path
    // being written is cut, so this one must appear twice.
    root.Childs().SetChild(0, shared);
    root.Childs().SetChild(1, shared);
    std::string text = root.XMLExport();
    EXPECT_EQ(text.find("<s>"), text.find("\t<s>") + 1);
    EXPECT_NE(text.find("<s>", text.find("<s>") + 1), std::string::npos);
}

TEST(XmlWriterTest, DeepTreeExportsAndReadsBack) {
    auto root = std::make_shared<Document>();
    root->Name("r");
    Document* node = root.get();
    const int depth = 3000;
    for (int i = 0; i < depth; ++i) {
        node->Childs().AddChild("n");
        // The raw pointer stays valid because the parent's list owns the new node.
        node = node->Childs().Items().back().get();
    }
    node->Fields().AddField("leaf", "1");
    // One tab per level makes this large: the opening and closing tags of levels 1 to 3000 alone
    // hold 2 * 4,501,500 tabs, about 9 MB.
    std::string text = root->XMLExport();
    auto copy = std::make_shared<Document>();
    ASSERT_TRUE(copy->XMLImport(text));
    Document* walk = copy.get();
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(walk->Childs().Count(), 1);
        walk = walk->Childs().Items()[0].get();
    }
    EXPECT_EQ(walk->Fields().Field("leaf")->Value(), "1");
}

TEST(AppendStringTest, ManySmallPiecesGiveTheExactConcatenation) {
    docstore::AppendString buffer;
    std::string expected;
    // The pieces "0," to "99999," add up to 588,890 bytes; with the long one below, the buffer
    // ends at 1,088,890.
    for (int i = 0; i < 100000; ++i) {
        std::string piece = std::to_string(i) + ",";
        buffer.AddToString(piece);
        expected += piece;
    }
    std::string huge(500000, 'x');  // longer than one growth step
    buffer.AddToString(huge);
    expected += huge;
    EXPECT_EQ(buffer.ReturnString(), expected);
    // Asked twice on purpose: reading the text must not empty or change the buffer.
    EXPECT_EQ(buffer.ReturnString(), expected);
}

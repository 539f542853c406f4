#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docstore/docstore.h"

using docstore::Document;
using docstore::DocumentPtr;

namespace {

std::string DescribeParameters(const docstore::Parameters& parameters) {
    std::string text;
    for (const auto& parameter : parameters.Items()) {
        text += "@" + parameter->Name() + "=" + parameter->Value();
    }
    return text;
}

// A compact picture of a tree: name@param=value{field=value@param=value;...}[child,...]
std::string Describe(const Document& node) {
    std::string text = node.Name() + DescribeParameters(node.Parameters());
    if (node.Fields().Count() > 0) {
        text += "{";
        for (const auto& field : node.Fields().Items()) {
            text += field->Name() + "=" + field->Value() + DescribeParameters(field->Parameters()) + ";";
        }
        text.back() = '}';
    }
    if (node.Childs().Count() > 0) {
        text += "[";
        for (const DocumentPtr& child : node.Childs().Items()) {
            text += Describe(*child) + ",";
        }
        text.back() = ']';
    }
    return text;
}

struct ImportCase {
    const char* xml;
    const char* tree;   // Describe() of an unnamed node after the import
    bool result;        // with StopOnLoadError false
    bool strictResult;  // with StopOnLoadError true
};

void PrintTo(const ImportCase& c, std::ostream* out) {
    *out << c.xml;
}

class XmlImportCaseTest : public testing::TestWithParam<ImportCase> {};

}  // namespace

TEST_P(XmlImportCaseTest, GivesTheTreeAndResult) {
    const ImportCase& c = GetParam();
    Document lenient;
    EXPECT_EQ(lenient.XMLImport(c.xml), c.result);
    EXPECT_EQ(Describe(lenient), c.tree);
    Document strict;
    strict.StopOnLoadError(true);
    EXPECT_EQ(strict.XMLImport(c.xml), c.strictResult);
}

INSTANTIATE_TEST_SUITE_P(
    Reader, XmlImportCaseTest,
    testing::Values(
        ImportCase{"", "", true, false}, ImportCase{"   ", "", true, false},
        ImportCase{"<r x=\"1\"><f>v</f><c><g>1</g></c></r>", "r@x=1{f=v}[c{g=1}]", true, true},
        ImportCase{"<a>1</a>", "{a=1}", true, true}, ImportCase{"<r><c/></r>", "r{c=}", true, true},
        ImportCase{"<r><c x=\"1\" y='2'/></r>", "r{c=@x=1@y=2}", true, true},
        // A blank before "/>" stays in the attribute text, and the quote stripping then takes it.
        ImportCase{"<r><c x=\"1\" /></r>", "r{c=@x=1\"}", true, true},
        ImportCase{"<r><f>  a  b </f></r>", "r{f=  a  b }", true, true},
        ImportCase{"<r><f>l1\r\nl2</f></r>", "r{f=l1\r\nl2}", true, true},
        ImportCase{"<r><f>a&gt;b &amp; c&lt;d</f></r>", "r{f=a>b &amp; c<d}", true, true},
        ImportCase{"<r><f>a>b</f></r>", "r{f=a>b}", true, true},
        ImportCase{"<!-- head <x> -->\r\n<r><!-- a\r\n<b> --><f>1</f>\r\n<!--c--></r>\r\n<!-- tail -->",
                   "r{f=1}", true, false},
        ImportCase{"<!DOCTYPE r><?pi x?><r><f>1</f></r>", "r{f=1}", true, true},
        ImportCase{"<r><f>1</f></x><g>2</g>", "r{f=1;g=2}", true, true},
        ImportCase{"<r><F>1</f></r>", "r[F]", true, true},
        ImportCase{"<r><f a=1  b=2>v</f></r>", "r{f=v@a=1 @b=2}", true, true},
        ImportCase{"<r><f two words=1>v</f></r>", "r{f=v}", true, true},
        ImportCase{"<r><f>1</f><f>2</f><c/><c/><d><x>1</x></d><d><x>2</x></d></r>",
                   "r{f=1;f=2;c=;c=}[d{x=1},d{x=2}]", true, true},
        ImportCase{"<r/>", "", true, false}, ImportCase{"<r><f>1</f></r>xyz", "r{f=1}", true, false},
        ImportCase{"<r><f>1</f></r>\r\n\t  ", "r{f=1}", true, true},
        ImportCase{"<r><f>1</f><g>", "r{f=1}", true, false},
        ImportCase{"<r><f a=\"1\"\r\nb=\"2\">v</f></r>", "r{f=v@a=1@b=2}", true, true},
        // Truncated text: the rest is dropped, failure only when StopOnLoadError is set.
        ImportCase{"<r><f>1</f", "r", true, false}, ImportCase{"<r><f>1</f><g", "r{f=1}", true, false},
        ImportCase{"<r><!-- never closed <f>1</f></r>", "r", true, false},
        ImportCase{"<r x=\"1", "", true, false}, ImportCase{"<", "", true, false},
        ImportCase{"<<<<>>>>", "", true, false}, ImportCase{"<r>< f>1</ f></r>", "r", true, true},
        ImportCase{"text only", "", true, false}));

TEST(XmlReaderTest, NamedNodeKeepsItsNameAndGetsNoRootAttributes) {
    Document node;
    node.Name("Rules");
    ASSERT_TRUE(node.XMLImport("<r x=\"1\"><f>v</f><c><g>1</g></c></r>"));
    EXPECT_EQ(Describe(node), "Rules{f=v}[c{g=1}]");
}

TEST(XmlReaderTest, ImportOnlyAdds) {
    Document node;
    node.Name("r");
    node.Fields().AddField("f", "old");
    node.Childs().AddChild("c");
    ASSERT_TRUE(node.XMLImport("<r><f>new</f><c><g>1</g></c></r>"));
    EXPECT_EQ(Describe(node), "r{f=old;f=new}[c,c{g=1}]");
}

TEST(XmlReaderTest, EmptyElementFieldGetsTheImportingNodesCryptType) {
    Document node;
    node.CryptType(5);
    node.EncodePassword("pw");
    ASSERT_TRUE(node.XMLImport("<r><c x=\"1\"/><t>1</t><k><g/></k></r>"));
    EXPECT_EQ(node.Fields().Field("c")->CryptType(), 5);
    EXPECT_EQ(node.Fields().Field("c")->EncodePassword(), "pw");
    EXPECT_EQ(node.Fields().Field("t")->CryptType(), 3);
    EXPECT_EQ(node.Fields().Field("t")->EncodePassword(), "");
    DocumentPtr k = node.Childs().Child("k");
    EXPECT_EQ(k->CryptType(), 5);
    EXPECT_EQ(k->EncodePassword(), "pw");
    EXPECT_EQ(k->Fields().Field("g")->CryptType(), 5);
}

TEST(XmlReaderTest, ChildrenTakeStopOnLoadErrorFromTheImportingNode) {
    Document node;
    node.StopOnLoadError(true);
    ASSERT_TRUE(node.XMLImport("<r><k><g>1</g></k></r>"));
    EXPECT_TRUE(node.Childs().Child("k")->StopOnLoadError());
}

TEST(XmlReaderTest, DeclarationSetsVersionAndEncodingAlsoOnAChildNode) {
    Document root;
    root.Name("root");
    root.Childs().AddChild("Randomize");
    DocumentPtr target = root.Childs().Child("Randomize");
    ASSERT_TRUE(
        target->XMLImport("<?xml version=\"2.0\" encoding=\"UTF-8\" application=\"Tamix "
                          "Launcher\"?>\r\n<r>\r\n\t<f>1</f>\r\n</r>\r\n"));
    EXPECT_EQ(target->Version(), "2.0");
    EXPECT_EQ(target->Encoding(), "UTF-8");
    EXPECT_EQ(target->Parameters().Count(), 0);
    EXPECT_EQ(Describe(*target), "Randomize{f=1}");
    EXPECT_EQ(root.Version(), "1.0");
}

TEST(XmlReaderTest, CallersTextIsUnchanged) {
    std::string xml = "  <r><f>1</f></r>  ";
    const std::string copy = xml;
    Document node;
    node.XMLImport(xml);
    EXPECT_EQ(xml, copy);
}

TEST(XmlReaderTest, DeepNestingDoesNotExhaustTheStack) {
    std::string xml;
    const int depth = 200000;
    for (int i = 0; i < depth; ++i) {
        xml += "<a>";
    }
    xml += "<f>1</f>";
    for (int i = 0; i < depth; ++i) {
        xml += "</a>";
    }
    Document node;
    ASSERT_TRUE(node.XMLImport(xml));
    Document* walk = &node;
    int levels = 0;
    while (walk->Childs().Count() == 1) {
        walk = walk->Childs().Items()[0].get();
        ++levels;
    }
    EXPECT_EQ(levels, depth - 1);
    EXPECT_EQ(walk->Fields().Field("f")->Value(), "1");
}

TEST(XmlReaderTest, UnclosedNestAndStrayTextUnwindQuickly) {
    // Each level would otherwise look at the whole stray text again.
    std::string xml;
    for (int i = 0; i < 100000; ++i) {
        xml += "<a>";
    }
    xml += "</a></a>" + std::string(1000000, 'x');
    Document node;
    EXPECT_TRUE(node.XMLImport(xml));
    Document strict;
    strict.StopOnLoadError(true);
    EXPECT_FALSE(strict.XMLImport(xml));
}

TEST(GetNextParameterTest, TakesPairsOffTheFront) {
    struct Case {
        const char* list;
        std::vector<std::pair<std::string, std::string>> pairs;
    };
    const Case cases[] = {
        {"a='x y' b='2' c=3", {{"a", "x y"}, {"b", "2"}, {"c", "3"}}},
        {"a=\"x y\" b=\"2\" c=3", {{"a", "x y"}, {"b", "2"}, {"c", "3"}}},
        {"a=\"x=y z\" b=2", {{"a", "x=y z"}, {"b", "2"}}},
        {"a=1  b=2", {{"a", "1 "}, {"b", "2"}}},
        {"abc", {{"abc", ""}}},
        {"a=", {{"a", ""}}},
        {"a= b=2", {{"a", ""}, {"b", "2"}}},
        {"a=\"open b=2", {{"a", "open b="}}},
        {"a=\"", {{"a", ""}}},
        {"=5 b=2", {}},
        {"", {}},
        {"a===b c=1", {{"a", "==b"}, {"c", "1"}}},
    };
    Document node;
    for (const Case& c : cases) {
        std::string list = c.list;
        std::vector<std::pair<std::string, std::string>> got;
        for (int guard = 0; guard < 20; ++guard) {
            std::string name, value;
            node.GetNextParameter(list, name, value);
            if (name.empty()) {
                break;
            }
            got.emplace_back(name, value);
        }
        EXPECT_EQ(got, c.pairs) << c.list;
    }
}

TEST(GetNextParameterTest, CutsTheListAfterOneBlank) {
    Document node;
    std::string list = "a='x y' b='2' c=3";
    std::string name, value;
    node.GetNextParameter(list, name, value);
    EXPECT_EQ(list, "b='2' c=3");
    node.GetNextParameter(list, name, value);
    EXPECT_EQ(list, "c=3");
    node.GetNextParameter(list, name, value);
    EXPECT_EQ(list, "");
}

TEST(GetNextParameterTest, LongRunsOfEqualsSignsCostLinearTime) {
    Document node;
    std::string list = "a=\"" + std::string(2000000, '=') + " b=1";
    std::string name, value;
    node.GetNextParameter(list, name, value);
    EXPECT_EQ(name, "a");
    EXPECT_EQ(value.size(), 2000003u);  // the quote never closes: everything after "=", quotes dropped
    EXPECT_EQ(list, "");
}

TEST(BreaksTest, NormalizeAndStrip) {
    EXPECT_EQ(docstore::NormalizeBreaks("a\r\nb\rc\nd\te\n\r"), "a bcd\te");
    EXPECT_EQ(docstore::StripBreaks(" \r\n\t "), "");
    EXPECT_EQ(docstore::StripBreaks(" a\r\nb\t"), "ab");
}

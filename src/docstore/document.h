#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docstore/field.h"
#include "docstore/name_or_index.h"
#include "docstore/parameter.h"

namespace docstore {

class Document;
using DocumentPtr = std::shared_ptr<Document>;

// Ordered list of child nodes; positions are 0-based and dense. Holds references: the same node may
// stand in several places.
class Documents {
  public:
    Documents() = default;
    Documents(const Documents&) = delete;
    Documents& operator=(const Documents&) = delete;

    // Empty FieldName: all children; otherwise those with that name, ignoring case.
    int32_t Count(std::string_view FieldName = "") const;
    // By position (negative throws std::out_of_range, past the end gives a new detached node); by name,
    // the Index-th child with that name ignoring case; names with "." or "@" are paths with conditions.
    // No match gives a new detached, unnamed node.
    DocumentPtr Child(const NameOrIndex& NameOrIndex, int32_t Index = 0) const;
    // Inserts a new node at Index (negative: at the end) and returns Index. A refused name raises
    // StoreError 10007 and an Index beyond Count() throws std::out_of_range; the list stays as it was.
    int32_t AddChild(std::string_view Name, int32_t Index = -1);
    // By position: false when out of range. By name: the first child with that name that meets the
    // condition list sParameters ("p=v,.field=v"); true also when none qualifies.
    bool RemoveChild(const NameOrIndex& NameOrIndex, std::string_view sParameters = "");
    // Replaces the reference at a position or of the first child with that name; false when none.
    bool SetChild(const NameOrIndex& NameOrIndex, DocumentPtr Child);
    // The last child with that name (ignoring case when IgnoreCase), or a new detached node.
    DocumentPtr SearchChild2(std::string_view ChildName, bool IgnoreCase = true) const;
    // The first child with that name meeting sParameters; with MultiLevelSearch also deeper levels.
    DocumentPtr SearchChild(std::string_view Name, std::string_view sParameters = "", bool IgnoreCase = true,
                            bool MultiLevelSearch = false) const;

    // The list itself, for the store's own algorithms.
    const std::vector<DocumentPtr>& Items() const { return items_; }
    std::vector<DocumentPtr>& Items() { return items_; }

  private:
    std::vector<DocumentPtr> items_;
};

// A node: a name, fields, parameters and children. Made with std::make_shared<Document>(); not
// copyable, since identity is what the tree holds. Not for use from several threads.
class Document {
  public:
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();  // releases deep trees without deep recursion

    // True only while XMLExport runs on this node.
    bool Busy() const { return busy_; }
    int32_t CryptType() const { return cryptType_; }
    void CryptType(int32_t CryptType) { cryptType_ = CryptType; }
    bool StopOnLoadError() const { return stopOnLoadError_; }
    // Stores the value and passes it to every descendant; does nothing when it is unchanged here.
    void StopOnLoadError(bool bStop);
    Documents& Childs() { return childs_; }
    const Documents& Childs() const { return childs_; }
    const std::string& EncodePassword() const { return encodePassword_; }
    void EncodePassword(std::string_view Password) { encodePassword_.assign(Password); }
    docstore::Fields& Fields() { return fields_; }
    const docstore::Fields& Fields() const { return fields_; }
    // "1.0" while empty.
    std::string Version() const;
    void Version(std::string_view Number) { version_.assign(Number); }
    // "ISO-8859-1" while empty.
    std::string Encoding() const;
    void Encoding(std::string_view Code) { encoding_.assign(Code); }
    // Trims blanks; a blank left inside raises StoreError 10007 / "xDocument.Name" and keeps the old name.
    void Name(std::string_view Name);
    const std::string& Name() const { return name_; }

    // Fetches the text at URL over HTTP or HTTPS (SSL true forces HTTPS) and imports it. A failed fetch
    // raises StoreError with the client's error; TimeOut is in seconds, 0 or less means no limit.
    bool XMLImportHTM(std::string_view URL, bool SSL, std::string_view User, std::string_view Password,
                      std::string_view Proxy, int32_t TimeOut = 30);
    // Reads the whole file and imports it; false (and an event-log line) when it cannot be read.
    bool XMLImportFile(std::string_view PathFile);
    // Reads the store's XML text form into this node; only adds, never merges. False only for stray or
    // truncated text while StopOnLoadError is set.
    bool XMLImport(std::string_view XML);
    // Takes the first name=value pair off the front of an attribute list.
    void GetNextParameter(std::string& ParamList, std::string& Name, std::string& Value);
    docstore::Parameters& Parameters() { return parameters_; }
    const docstore::Parameters& Parameters() const { return parameters_; }
    // Expands a text template from this node (or from MO when given).
    std::string HTMLExport(std::string_view HTML, DocumentPtr MO = nullptr);
    // Writes XMLExport() to the file, replacing it atomically; false (and an event-log line) on failure.
    bool XMLExportFile(std::string_view Filename);
    // The XML text form, CR LF line ends, TAB indents. Names an unnamed node "xml" and fills an empty
    // Version and Encoding when it writes the header line.
    std::string XMLExport();
    // A new node named Name holding copies of the contents of matching descendants.
    DocumentPtr GetChilds(std::string_view Name, std::string_view sParameters = "",
                          bool AtThisLevelOnly = false);
    // The first node at any depth named exactly Name that meets sParameters, children before grandchildren.
    DocumentPtr SearchChild(std::string_view Name, std::string_view sParameters = "");
    // Exchange sort of the children by name, letter case counting.
    void Sort(bool Ascend = true);
    // Writes Contenido to Filename, replacing it atomically; false (and an event-log line) on failure.
    bool StringtoFile(std::string_view Contenido, std::string_view Filename);
    // A field value, an attribute value (path ending ".@attr") or a child's XML text, by path.
    std::string SelectSingleNode(std::string_view Name);

  private:
    friend class XmlReader;
    friend class XmlWriter;

    std::string name_;
    std::string version_;
    std::string encoding_;
    std::string encodePassword_;
    int32_t cryptType_ = 0;
    bool stopOnLoadError_ = false;
    bool busy_ = false;
    bool onWritePath_ = false;  // set while the writer is inside this node; cuts cycles made by SetChild
    docstore::Fields fields_;
    docstore::Parameters parameters_;
    Documents childs_;
};

}  // namespace docstore

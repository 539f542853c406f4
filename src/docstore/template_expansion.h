#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "docstore/document.h"
#include "docstore/field.h"

// The state of one HTMLExport call, shared by the passes and their nested calls. Internal to the engine.
namespace docstore::templates {

class Expansion {
  public:
    // One Maker call: blocks, then field tags, then the mail element.
    std::string Make(Document& context, std::string text);

    // Replaces every value reference VAR(path) (ignoring case) by the Value of the field it names from
    // `context`; a value that holds a reference is resolved again, within the budget.
    std::string ResolveReferences(Document& context, std::string text);

    // Counts markup that values brought back; raises kRunawayError past the bound.
    void Charge(size_t pieces);

  private:
    void ExpandBlocks(Document& context, std::string& text);
    std::string RepeatBlock(Document& context, std::string_view tag, std::string_view body);
    bool ConditionHolds(Document& child, const std::string& when);
    // The field-tag pass over the text before `rest` (in `done`) and `rest` itself.
    struct FieldPass {
        std::string done;
        std::string rest;
        size_t from = 0;  // where the search of `rest` goes on
        size_t initial = 0;
        size_t evaluated = 0;
        bool complete = true;
    };
    // False when the pass stopped at a tag without its ">" (the text then ends before that tag).
    bool ExpandFieldTags(Document& context, std::string& text);
    bool ExpandFieldTagsInOrder(Document& context, FieldPass& pass);
    void ReplaceCopies(FieldPass& pass, size_t start, const std::string& tag, const std::string& value);
    std::string EvaluateFieldTag(Document& context, std::string_view tagText);
    std::string ApplyFunction(std::string_view name, std::string argument, const std::string& value);
    // Field(name) of `node`. On the context node a plain name is looked up in an index of the first
    // field of each lower-cased name, made once it has kIndexedFields fields, so many tags against many
    // fields stay linear. The index lives for one field pass and is dropped after every `cal`, whose
    // method may change the tree.
    FieldPtr FieldOn(Document& node, Document& context, std::string_view name);
    void NoteAddedField(Document& node);
    static constexpr int32_t kIndexedFields = 16;
    void ExpandMail(std::string& text);

    size_t charged_ = 0;
    int depth_ = 0;
    Document* indexed_ = nullptr;
    std::unordered_map<std::string, FieldPtr> fieldIndex_;
};

// The node a dotted path's leading parts reach from `from` (each part with Child(part, 0)); a missing
// child gives a detached empty node, kept alive by `hold`. `last` receives the final part.
Document& FollowPath(Document& from, std::string_view path, std::string& last, DocumentPtr& hold);
// Child(part, 0) and Field(part) that give a detached empty item for a negative position instead of
// raising, since a template's text picks them.
DocumentPtr ChildOf(Document& node, std::string_view part);
FieldPtr FieldOf(Document& node, std::string_view part);
// The Value of the field a reference names ("a.b.field"), or empty.
std::string ReferenceValue(Document& context, std::string_view reference);

// Raises kAttributeError unless every attribute after the tag's name is name="value", each after a blank.
void CheckAttributes(std::string_view tag);

[[noreturn]] void ThrowArgumentError(std::string_view function, std::string_view what);

}  // namespace docstore::templates

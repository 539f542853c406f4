#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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
    // False when the pass stopped at a tag without its ">" (the text then ends before that tag).
    bool ExpandFieldTags(Document& context, std::string& text);
    std::string EvaluateFieldTag(Document& context, std::string_view tagText);
    std::string ApplyFunction(std::string_view name, std::string argument, const std::string& value);
    void ExpandMail(std::string& text);

    size_t charged_ = 0;
    int depth_ = 0;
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

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "docstore/document.h"

// Template expansion behind Document::HTMLExport. Markup, found ignoring letter case:
//   <@open ID="path" start="n" stop="n" when="condition"> body <@close ID="path">
//       the body once for each child named by the path's last part (under the node its other parts
//       reach), from the start-th to the stop-th (1-based, 0 = no limit), when the condition holds;
//   <@field ID="path" LET="initial" function="argument" ...>
//       replaced by a field's value passed through the functions cal, for, lef, rig, mid, set, con
//       (see template_format.h for the `for` patterns); the final value is written back to the field;
//   <sendmail ...> ... </sendmail>   taken out of the text (no mail is sent) with one event-log line.
// Attributes are written name="value" and separated by blanks; a "/" may stand before a tag's ">".
//
// Errors end the expansion and reach the caller as StoreError; the tree keeps the changes made before.
namespace docstore {

// Numbers and sources of the template errors.
inline constexpr int32_t kTagMalformedError = 104097;  // an open tag without its closing ">"
inline constexpr int32_t kBlockEndError = 4106;        // a block or mail element without its end
inline constexpr int32_t kConditionError = 2058;       // a comparison or `con` without an operator
inline constexpr int32_t kAttributeError = 104098;     // an attribute not written name="value"
inline constexpr int32_t kArgumentError = 104099;      // a function argument that cannot be used
inline constexpr int32_t kRunawayError = 104100;       // values keep bringing markup back
inline constexpr int32_t kNestingError = 104101;       // blocks nested deeper than kMaxBlockDepth
inline constexpr const char* kMakerSource = "ZelqaParser.Maker";
inline constexpr const char* kParserSource = "Zelqa.Parser";
inline constexpr const char* kConditionSource = "parse.condition";

// Values that bring markup back. A field value or a value reference can put "<@open ", "<@field " or
// "VAR(" back into the text, and that markup is expanded again. One HTMLExport call expands at most
// kMaxMarkupFromValues such pieces in all: each block or field tag evaluated beyond those its text held
// when the pass began, each value copied into the text that holds a field tag, and each value reference
// resolved beyond those its text held count one. One more raises kRunawayError, so a value that
// reproduces its own tag ends with an error instead of running without end.
inline constexpr size_t kMaxMarkupFromValues = 1000;
// Blocks expanded inside blocks; deeper nesting raises kNestingError instead of exhausting the stack.
inline constexpr int kMaxBlockDepth = 200;

namespace templates {

// Expands `text` against `context` with the three passes: blocks, field tags, the mail element.
std::string Maker(Document& context, std::string_view text);

// The value of one attribute of a tag: the text between the double quotes after ` name=` (searched
// ignoring case, outside quoted values), with single quotes removed; empty when the tag has none.
// Raises kAttributeError when the value is not in double quotes.
std::string TagAttribute(std::string_view name, std::string_view tag);

// Takes the first attribute (`name="value"`) off a tag, together with the blank before it; empty when
// only blanks are left before the final ">". Raises kAttributeError when the value has no closing quote.
std::string TakeAttribute(std::string& tag);

// Takes the next comparison off a condition, with its joining word in front ("or a=1", "and b>2"); the
// first comparison gets "or". Empty when nothing is left.
std::string NextCondition(std::string& condition);

}  // namespace templates
}  // namespace docstore

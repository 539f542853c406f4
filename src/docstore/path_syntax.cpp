/*
 * Turns the text of path queries into segments and conditions, and tests these on a node's
 * parameters and fields. A path is cut one segment at a time, and a segment is parsed before its
 * conditions are tested. Comma-separated lists have their own parser, with other rules for quotes
 * and for a missing "=", but both kinds read parameters through the same lookup. Nothing is kept
 * between calls.
 */
#include "docstore/path_syntax.h"

#include <algorithm>

#include "docstore/name_or_index.h"

namespace docstore::paths {

PathSplit SplitPath(std::string_view path) {
    bool inQuotes = false;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '"') {
            inQuotes = !inQuotes;
        } else if (path[i] == '.' && !inQuotes) {
            // Both parts are views into the caller's text, which must outlive them; "a.b.c" gives
            // "a" and "b.c". A trailing dot gives an empty rest, just as a path without dots does.
            return {path.substr(0, i), path.substr(i + 1)};
        }
    }
    return {path, {}};
}

Segment ParseSegment(std::string_view segment) {
    Segment parsed;
    size_t at = segment.find('@');
    parsed.name = segment.substr(0, at);
    while (at != std::string_view::npos) {
        const size_t next = segment.find('@', at + 1);
        const std::string_view condition =
            segment.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
        const size_t equals = condition.find('=');
        if (equals == std::string_view::npos) {
            parsed.usable = false;
        } else {
            // Only the first "=" divides, so "p=a=b" asks p for the value "a=b". These strings are
            // copies, while the segment's name stays a view into the argument.
            SegmentCondition taken{std::string(condition.substr(0, equals)),
                                   std::string(condition.substr(equals + 1))};
            std::erase_if(taken.value, [](char c) { return c == '"' || c == '\''; });
            parsed.conditions.push_back(std::move(taken));
        }
        at = next;
    }
    return parsed;
}

bool ConditionsHold(const Segment& segment, const Parameters& parameters) {
    if (!segment.usable) {
        return false;
    }
    // A segment without conditions passes, since all_of is true for an empty range.
    return std::all_of(segment.conditions.begin(), segment.conditions.end(),
                       [&](const SegmentCondition& condition) {
                           return ParameterValue(parameters, condition.parameter) == condition.value;
                       });
}

ListCondition SplitCondition(std::string_view condition) {
    const size_t equals = condition.find('=');
    if (equals == std::string_view::npos) {
        // Without "=" the condition asks for an empty value, where a path segment would become
        // unusable.
        return {std::string(condition), {}};
    }
    ListCondition split{std::string(condition.substr(0, equals)), std::string(condition.substr(equals + 1))};
    std::erase(split.value, '\'');
    return split;
}

std::vector<ListCondition> ParseConditionList(std::string_view sParameters) {
    std::vector<ListCondition> conditions;
    // Without this test the loop would turn an empty text into one condition with an empty name.
    if (sParameters.empty()) {
        return conditions;
    }
    for (size_t begin = 0;;) {
        const size_t comma = sParameters.find(',', begin);
        conditions.push_back(SplitCondition(
            sParameters.substr(begin, comma == std::string_view::npos ? comma : comma - begin)));
        if (comma == std::string_view::npos) {
            return conditions;
        }
        begin = comma + 1;
    }
}

bool MeetsConditions(const Document& node, const std::vector<ListCondition>& conditions) {
    return std::all_of(conditions.begin(), conditions.end(), [&](const ListCondition& condition) {
        if (!condition.name.empty() && condition.name[0] == '.') {
            return FieldValue(node.Fields(), std::string_view(condition.name).substr(1)) == condition.value;
        }
        return ParameterValue(node.Parameters(), condition.name) == condition.value;
    });
}

std::string ParameterValue(const Parameters& parameters, std::string_view name) {
    const NameOrIndex key(name);
    if (key.IsIndex() && key.Index() < 0) {
        return {};
    }
    return parameters.Parameter(key)->Value();
}

std::string FieldValue(const Fields& fields, std::string_view name) {
    const NameOrIndex key(name);
    if (key.IsIndex() && key.Index() < 0) {
        return {};
    }
    return fields.Field(key)->Value();
}

}  // namespace docstore::paths

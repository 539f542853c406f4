#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "docstore/document.h"

// The text forms of path queries: dotted paths with "@" conditions and comma-separated condition lists.
namespace docstore::paths {

struct PathSplit {
    std::string_view segment;
    std::string_view rest;  // empty when the path was one segment
};

// Splits at the first "." with an even number of double quotes before it, so a quoted value may hold dots.
PathSplit SplitPath(std::string_view path);

// One condition of a segment (name@p=v): the parameter p must have exactly the value v, quotes removed.
struct SegmentCondition {
    std::string parameter;
    std::string value;
};

struct Segment {
    std::string_view name;
    std::vector<SegmentCondition> conditions;
    // False when a condition has no "=": such a segment matches nothing.
    bool usable = true;
};

Segment ParseSegment(std::string_view segment);
// Every condition holds on the parameters (a missing parameter has the empty value).
bool ConditionsHold(const Segment& segment, const Parameters& parameters);

// One condition of a list "p=v,.field=v": name before the first "=", value after it with single quotes
// removed. A name beginning with "." tests the field named by the rest.
struct ListCondition {
    std::string name;
    std::string value;
};

ListCondition SplitCondition(std::string_view condition);
std::vector<ListCondition> ParseConditionList(std::string_view sParameters);
bool MeetsConditions(const Document& node, const std::vector<ListCondition>& conditions);

// Lookups by a name a query's text picked: a negative position gives the empty item instead of raising.
std::string ParameterValue(const Parameters& parameters, std::string_view name);
std::string FieldValue(const Fields& fields, std::string_view name);

}  // namespace docstore::paths

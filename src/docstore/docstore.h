#pragma once

// The document store: a tree of named nodes with fields and parameters, its XML text form, path queries,
// sorting and text templates.
#include "docstore/append_string.h"
#include "docstore/document.h"
#include "docstore/event_log.h"
#include "docstore/field.h"
#include "docstore/file_helpers.h"
#include "docstore/name_or_index.h"
#include "docstore/object_registry.h"
#include "docstore/parameter.h"
#include "docstore/store_error.h"
#include "docstore/template_engine.h"
#include "docstore/text_helpers.h"

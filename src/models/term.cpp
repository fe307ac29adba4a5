/*
 * Reads a Term from JSON, decoding entities in its name; a missing taxonomy makes it a category.
 */
#include "models/term.h"

#include "utils/format.h"

Term Term::fromJson(const Json &json)
{
    Term term;
    term.id = JsonRead::integer(json, "id");
    term.name = decodeEntities(JsonRead::text(json, "name"));
    term.taxonomy = JsonRead::text(json, "taxonomy", QStringLiteral("category"));
    term.count = JsonRead::integer(json, "count");
    return term;
}

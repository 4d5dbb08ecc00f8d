/*
 * Reads a zip package once through and counts the XML elements in its manifest and descriptors.
 * kvx_peer_open stats the entries, then parses the manifest, whose handler counts elements and
 * collects descriptor hrefs in a peer_state; those hrefs name the entries parsed next with the
 * plain counting handler. One expat parser serves every document in turn, so the manifest is
 * finished before the first descriptor starts.
 */
#include "bench/package/PeerOpen.h"

#include <expat.h>
#include <zip.h>

#include <stdlib.h>
#include <string.h>

struct peer_state {
    long elements;
    char** hrefs;
    size_t count;
    size_t room;
};

static const char* local_name(const char* name)
{
    /* The parser is created without namespace processing, so names arrive with their prefix:
       "kvx:Resource" gives "Resource", and a name without a colon comes back whole. */
    const char* colon = strchr(name, ':');
    return colon ? colon + 1 : name;
}

static void on_descriptor_element(void* data, const XML_Char* name, const XML_Char** attributes)
{
    (void)name;
    (void)attributes;
    ((struct peer_state*)data)->elements++;
}

static void on_manifest_element(void* data, const XML_Char* name, const XML_Char** attributes)
{
    struct peer_state* state = (struct peer_state*)data;
    const char* role = NULL;
    const char* href = NULL;
    size_t i;
    state->elements++;
    if (strcmp(local_name(name), "Resource") != 0)
        return;
    for (i = 0; attributes[i]; i += 2) {
        if (strcmp(attributes[i], "role") == 0)
            role = attributes[i + 1];
        else if (strcmp(attributes[i], "href") == 0)
            href = attributes[i + 1];
    }
    if (!role || !href || strcmp(role, "descriptor") != 0)
        return;
    if (state->count == state->room) {
        /* The room grows as 64, 128, 256; the first realloc gets a null pointer and so acts as
           malloc. */
        size_t room = state->room ? state->room * 2 : 64;
        char** grown = (char**)realloc(state->hrefs, room * sizeof *grown);
        if (!grown)
            return;
        state->hrefs = grown;
        state->room = room;
    }
    /* expat's strings last only as long as the callback, so the state keeps a copy until
       kvx_peer_open frees it. */
    state->hrefs[state->count++] = strdup(href);
}

static void on_end(void* data, const XML_Char* name)
{
    (void)data;
    (void)name;
}

/* Streams one entry through the parser. */
static int parse_entry(zip_t* archive, XML_Parser parser, const char* name, XML_StartElementHandler start,
                       struct peer_state* state)
{
    static char buffer[65536];
    zip_file_t* file = zip_fopen(archive, name, ZIP_FL_ENC_RAW);
    zip_int64_t n;
    int ok = 1;
    if (!file)
        return 0;
    /* The reset clears the handlers and user data of the previous entry, so both are set again
       here. */
    XML_ParserReset(parser, NULL);
    XML_SetUserData(parser, state);
    XML_SetElementHandler(parser, start, on_end);
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
        if (XML_Parse(parser, buffer, (int)n, 0) != XML_STATUS_OK) {
            ok = 0;
            break;
        }
    /* The empty final call makes expat report a document that ends too early. */
    if (n < 0 || (ok && XML_Parse(parser, buffer, 0, 1) != XML_STATUS_OK))
        ok = 0;
    zip_fclose(file);
    return ok;
}

long kvx_peer_open(const char* path, FILE* listing)
{
    struct peer_state state = {0, NULL, 0, 0};
    int error = 0;
    zip_t* archive = zip_open(path, ZIP_RDONLY, &error);
    XML_Parser parser;
    zip_int64_t count, i;
    size_t d;
    long result = -1;
    if (!archive)
        return -1;
    count = zip_get_num_entries(archive, 0);
    for (i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, (zip_uint64_t)i, ZIP_FL_ENC_RAW, &st) != 0)
            goto done;
        if (listing)
            fprintf(listing, "%s %llu\n", st.name, (unsigned long long)st.size);
    }
    parser = XML_ParserCreate(NULL);
    if (!parser)
        goto done;
    if (parse_entry(archive, parser, "manifest.xml", on_manifest_element, &state)) {
        result = 0;
        for (d = 0; d < state.count && result == 0; ++d)
            if (!parse_entry(archive, parser, state.hrefs[d], on_descriptor_element, &state))
                result = -1;
        if (result == 0)
            result = state.elements;
    }
    XML_ParserFree(parser);
/* The early exits jump here before the parser exists, so it is freed above this label. */
done:
    for (d = 0; d < state.count; ++d)
        free(state.hrefs[d]);
    free(state.hrefs);
    zip_discard(archive);
    return result;
}

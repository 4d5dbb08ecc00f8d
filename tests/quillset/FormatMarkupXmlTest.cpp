// The markup XML of format properties, checked by xmllint and by Python's
// own XML reader, and read back through the host's markup reader.
#include "tests/platform/PlatformTestSupport.h"
#include "tests/quillset/FormatTestSupport.h"

#include "QuillsetEditor/FormatMarkup.h"

#include "kvxcore/base/Exception.h"

#include <cstdio>
#include <limits>

namespace {

// Runs the command in a shell and returns what it wrote to its standard output. status gets what
// pclose reports, 0 when the command exited with 0, or -1 if the pipe couldn't be opened.
std::string runCommand(const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    // The output is read to its end before pclose waits for the command, which could otherwise
    // block on a full pipe.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    *status = pclose(pipe);
    return output;
}

// Every element of the document as "name attribute=value ...", attributes
// in document order, one line each, as Python's XML reader sees them.
std::string elementsSeenByPython(const std::string& path)
{
    std::string script = "import sys, xml.etree.ElementTree as E\n"
                         "for e in E.parse(sys.argv[1]).iter():\n"
                         "    print(' '.join([e.tag] + ['%s=%s' % (k, v) for k, v in e.attrib.items()]))\n";
    writeFile(path + ".py", script);
    int status = 0;
    // 2>&1 puts Python's error text into out, so a parse failure shows up in the message below.
    std::string out = runCommand("/usr/bin/python3 " + path + ".py " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

std::string markupOf(ObjectFormatProperties& set)
{
    return writeXML([&](VARIANT serializer) { EXPECT_EQ(set.serialize(serializer, 0), S_OK); });
}

// The returned sets are raw pointers that the caller hands to deleteFormatSets when done.
std::vector<ObjectFormatProperties*> readBack(const std::string& document)
{
    KVXCore::KVXBufferInputStream input(document.data(), document.size());
    return readFormatMarkup(input);
}

// Type, name and text form of each property in order.
std::vector<std::u16string> contentOf(FormatProperties& set)
{
    std::vector<std::u16string> lines;
    LONG count = 0;
    set.getCount(&count);
    for (LONG i = 0; i < count; ++i) {
        FormatProperty* property = nullptr;
        set.getPropertyAt(i, &property);
        LONG type = 0;
        Platform::ComBSTR name;
        property->getType(&type);
        property->getName(name.put());
        std::u16string line;
        // std::to_string gives narrow text only; its digits are ASCII, so each char widens to the
        // same character.
        for (char c : std::to_string(type))
            line += static_cast<char16_t>(c);
        lines.push_back(line + u" " + name.str() + u" " + textForm(*property));
    }
    return lines;
}

FormatPropertyImp* madeProperty(LONG type, const char16_t* name, VARIANT_BOOL enabled, const TestValue& value,
                                LONG modifierType, const TestValue& modifier)
{
    FormatPropertyImp* property = FormatPropertyImp::create();
    property->setType(type);
    property->setName(Platform::ComBSTR(name));
    property->setEnabled(enabled);
    property->setValue(value);
    property->setModifierType(modifierType);
    property->setModifierValue(modifier);
    return property;
}

// One property of each value type, each with a modifier of another type.
SetPointer sampleSet()
{
    SetPointer set = newSet();
    // The text holds characters that XML has to escape in an attribute, and others that take two
    // or three bytes in UTF-8: é is C3 A9 and 中 is E4 B8 AD.
    set->addProperty(madeProperty(FormatProperty_Fontface, u"FONT", VARIANT_TRUE, TestValue::Text(u"Times & \"Sons\" <\u00e9>"),
                                  FormatModifier_Replace, TestValue::Text(u"Caf\u00e9 \u4e2d")));
    set->addProperty(madeProperty(FormatProperty_Fontsize, u"FONTSIZE", VARIANT_TRUE, TestValue::I4(12),
                                  FormatModifier_Scale, TestValue::R8(1.5)));
    // 20, -0.125 and the 1.5 above are exact in binary, so their decimal text can be compared
    // without rounding.
    set->addProperty(madeProperty(FormatProperty_LineWeight, u"LINEWEIGHT", VARIANT_FALSE, TestValue::R8(20.0),
                                  FormatModifier_Add, TestValue::R8(-0.125)));
    // Unsigned values above 2147483647 test the signed form used in the markup: 0xFFFFFF00 is
    // 4294967040, written as 4294967040 - 4294967296 = -256, and 4294967295 is written as -1.
    set->addProperty(madeProperty(FormatProperty_FillColor, u"FILLCOLOR", VARIANT_TRUE, TestValue::UI4(0xFFFFFF00u),
                                  FormatModifier_Replace, TestValue::UI4(4294967295u)));
    set->addProperty(madeProperty(FormatProperty_Bold, u"BOLD", VARIANT_TRUE, TestValue::Bool(-1),
                                  FormatModifier_None, TestValue::Bool(0)));
    set->addProperty(madeProperty(FormatProperty_TextAlignment, u"TEXTALIGNMENT", VARIANT_FALSE, TestValue::I4(-8),
                                  FormatModifier_Add, TestValue::I4(3)));
    return set;
}

} // namespace

TEST(FormatMarkupXmlTest, WrittenMarkupIsWellFormedAndReadsBackEqual)
{
    SetPointer set = sampleSet();
    std::string document = markupOf(*set);
    TempDir dir;
    std::string path = dir.file("markup.xml");
    writeFile(path, document);
    int status = 0;
    // --noout stops xmllint from printing the document, so complaint holds only its messages.
    std::string complaint = runCommand("xmllint --noout " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << complaint;

    std::string guid = "Guid={617C964C-2237-48D7-BE44-6E6BFE882316}";
    // The reader has already undone the escapes, so values appear as plain UTF-8. The type of a
    // value shows in the attribute's name, such as IntValue or DblValue, and 20.0 is written as
    // "20." with no digit after the point.
    EXPECT_EQ(elementsSeenByPython(path),
              "FormatProperties Guid={A10D0A88-7D86-45B3-B4D8-B92AB957C933}\n"
              "FormatProperty " + guid + " Type=50001 Name=FONT Enabled=true StrValue=Times & \"Sons\" <\xc3\xa9>"
              " ModifierType=1 ModifierStrVal=Caf\xc3\xa9 \xe4\xb8\xad\n"
              "FormatProperty " + guid + " Type=50002 Name=FONTSIZE Enabled=true IntValue=12 ModifierType=2"
              " ModifierDblVal=1.5\n"
              "FormatProperty " + guid + " Type=50010 Name=LINEWEIGHT Enabled=false DblValue=20. ModifierType=3"
              " ModifierDblVal=-0.125\n"
              "FormatProperty " + guid + " Type=50009 Name=FILLCOLOR Enabled=true UIntValue=-256 ModifierType=1"
              " ModifierUIntVal=-1\n"
              "FormatProperty " + guid + " Type=50003 Name=BOLD Enabled=true BoolValue=true ModifierType=0"
              " ModifierBoolVal=false\n"
              "FormatProperty " + guid + " Type=50006 Name=TEXTALIGNMENT Enabled=false IntValue=-8 ModifierType=3"
              " ModifierIntVal=3\n");

    std::vector<ObjectFormatProperties*> sets = readBack(document);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(contentOf(*sets[0]), contentOf(*set));
    // Writing the set that was read must give the same document byte for byte, which would also
    // show a difference that the lines of contentOf leave out.
    EXPECT_EQ(markupOf(*sets[0]), document);
    deleteFormatSets(sets);
}

TEST(FormatMarkupXmlTest, MarkupWrittenByHandReadsAttributeByAttribute)
{
    // What an element leaves out keeps the value a new property has;
    // unknown attributes and elements, and properties outside a set, are
    // passed over.
    std::string document =
        "<Markup><FormatProperty Type='50002'/>"
        "<FormatProperties Guid='{A10D0A88-7D86-45B3-B4D8-B92AB957C933}' Extra='1'>"
        "<FormatProperty Type='50007' UIntValue='-16776961' Colour='red'/>"
        "<Other><FormatProperty Type='50001'/></Other>"
        "<FormatProperty Name='LINEWEIGHT' DblValue='1e999' ModifierType='2' ModifierDblVal='nan'/>"
        "<FormatProperty Enabled='TRUE' IntValue='99999999999' ModifierIntVal='x'/>"
        "</FormatProperties></Markup>";
    std::vector<ObjectFormatProperties*> sets = readBack(document);
    ASSERT_EQ(sets.size(), 1u);
    // The properties outside the set and inside Other are passed over, leaving three. -16776961
    // read as unsigned is 4294967296 - 16776961 = 4278190335. 99999999999 keeps its low 32 bits:
    // less 23 * 4294967296 it is 1215752191. 1e999 is too large for a double and becomes inf, and
    // x gives 0. Left out, Type is 50000 and Name is NONE.
    EXPECT_EQ(contentOf(*sets[0]), std::vector<std::u16string>({
                                       u"50007 NONE 19|4278190335|0|3|0|False|",
                                       u"50000 LINEWEIGHT 5|inf|2|5|nan|False|",
                                       u"50000 NONE 3|1215752191|0|3|0|False|",
                                   }));
    deleteFormatSets(sets);
}

TEST(FormatMarkupXmlTest, MalformedMarkupYieldsAnErrorAndNothingElse)
{
    // In turn: elements never closed, a tag cut short, an attribute given twice, which XML
    // forbids, and an empty document. Since readBack throws, no sets come back that would need
    // deleting.
    for (const char* document : {"<FormatProperties><FormatProperty Type='1'>", "<FormatProperties",
                                 "<FormatProperties><FormatProperty Type='1' Type='2'/></FormatProperties>", ""}) {
        EXPECT_THROW(readBack(document), KVXCore::KVXIOException) << document;
    }
}

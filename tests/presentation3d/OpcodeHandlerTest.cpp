// The handler base: opcode names and texts, logging, Execute, Interpret,
// Duplicate and the observer.
#include "tests/presentation3d/Y3DTestSupport.h"
#include "tests/kvxcore/TestSupport.h"

#include "kvx/publisher/model/OpcodeNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The name may have at most 20 characters: with a longer one the unsigned subtraction wraps and
// the string constructor throws.
std::string padded(const std::string& name)
{
    return name + std::string(20 - name.size(), ' ');
}

std::string opcodeText(unsigned char opcode)
{
    // The text takes 32 characters, a 12-character code part and a 20-character name, so 64 bytes
    // never cut it short.
    char text[64];
    Y3DOpcodeText(opcode, text, sizeof text);
    return text;
}

TEST(OpcodeNames, TextOfPrintableAndOtherOpcodes)
{
    EXPECT_EQ(opcodeText(0x22), "0x22 (\")    " + padded("Color"));
    // Opcodes without a printable character, 0x7F among them, get blanks in place of the bracketed
    // character, so the name still starts at column 12. The space, 0x20, counts as printable.
    EXPECT_EQ(opcodeText(0xFF), "0xFF        " + padded("<Extended>"));
    EXPECT_EQ(opcodeText(0x7F), "0x7F        " + padded("Delete_Object"));
    EXPECT_EQ(opcodeText(0x20), "0x20 ( )    " + padded("Text_Spacing"));

    // Eight bytes leave room for seven characters and the terminator; the text is cut to fit
    // rather than refused.
    char small[8];
    Y3DOpcodeText(0x22, small, sizeof small);
    EXPECT_EQ(std::string(small), "0x22 (\"");
}

TEST(OpcodeNames, PlaceholdersCarryTheirOwnCode)
{
    const struct {
        unsigned char opcode;
        const char* name;
    } cases[] = {
        {0x11, "-- 0x011 --"}, {0x89, "-- 0x89 --"}, {0x02, "-- 0x02 --"}, {0xFD, "-- 0xFD --"},
        {0x27, "-- ' --"},     {0x30, "-- 0 --"},    {0x79, "-- y --"},    {0xA0, "-< 0xA0 >-"},
        {0xDF, "-< 0xDF >-"},  {0xE1, "-< 0xE1 >-"}, {0xE0, "Y3D_Image"},  {0x4A, "Line Style"},
        {0x0F, "[Rsrv:Complex_Clip]"}, {0x00, "Termination"}, {0xFE, "[Pseudo-Handler]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Y3DOpcodeName(c.opcode), padded(c.name)) << int(c.opcode);
    // Log columns depend on this width, so a new or changed name has to be padded to exactly 20
    // characters.
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(std::strlen(Y3DOpcodeName(static_cast<unsigned char>(code))), 20u) << code;
}

TEST(OpcodeLog, NumberedEntriesEachStartTheirLine)
{
    KVXTestTempDir dir;
    Y3DStreamWriter writer(64);
    writer.tk.SetLogging(true);
    writer.tk.SetLoggingOptions(Y3DLogSequence);
    ASSERT_TRUE(writer.tk.OpenLogFile(dir.file("log").c_str()));
    TK_Color colour;
    TK_Matrix matrix(0x25);
    TK_Visibility visibility;
    ASSERT_EQ(writer.write(colour), TK_Complete);
    ASSERT_EQ(writer.write(matrix), TK_Complete);
    ASSERT_EQ(writer.write(visibility), TK_Complete);
    EXPECT_EQ(writer.tk.GetOpcodeCount(), 3);
    // The total grows by one for each opcode here and leaves the operands out: the matrix alone
    // writes 49 bytes.
    EXPECT_EQ(writer.tk.GetOpcodeSizeTotal(), 3);
    // The number field "     1: " takes 8 characters and the opcode text 32. The column is still
    // 40 after the last entry because the line break is written before the next entry, not after
    // each one.
    EXPECT_EQ(writer.tk.GetLogColumn(), 8 + 32);
    writer.tk.CloseLogFile();
    EXPECT_EQ(kvxReadFile(dir.file("log")), "     1: 0x22 (\")    " + padded("Color") + "\n" +
                                                 "     2: 0x25 (%)    " + padded("Modelling_Matrix") + "\n" +
                                                 "     3: 0x56 (V)    " + padded("Visibility"));
}

TEST(OpcodeLog, WithoutNumbersAndWithoutAFile)
{
    KVXTestTempDir dir;
    Y3DStreamWriter writer(64);
    writer.tk.SetLogging(true);
    ASSERT_TRUE(writer.tk.OpenLogFile(dir.file("log").c_str()));
    TK_Visibility first, second;
    ASSERT_EQ(writer.write(first), TK_Complete);
    ASSERT_EQ(writer.write(second), TK_Complete);
    writer.tk.CloseLogFile();
    // No number field appears unless Y3DLogSequence is set, and the log ends without a line break.
    EXPECT_EQ(kvxReadFile(dir.file("log")), opcodeText(0x56) + "\n" + opcodeText(0x56));

    // The write itself succeeds; the missing file is reported.
    TK_Visibility third;
    EXPECT_EQ(writer.write(third), TK_Complete);
    EXPECT_EQ(writer.tk.GetLastError(), "Log file not open");
    EXPECT_EQ(writer.tk.WriteLog("text"), TK_Error);

    // With logging off a missing file is no error, so WriteLog can be called without checking
    // first.
    Y3DStreamToolkit quiet;
    EXPECT_EQ(quiet.WriteLog("text"), TK_Complete);
    EXPECT_EQ(quiet.GetErrorCount(), 0);
}

TEST(OpcodeHandler, ExecuteReportsOnlyWhenAsked)
{
    Y3DStreamToolkit tk;
    TK_Color colour;
    tk.SetLastKey(42);
    // Execute resets the last key to -1 whether or not it reports, so a key left by an earlier
    // opcode cannot be taken for this one's. Only Y3DFlagReportExecute turns the missing
    // implementation into an error.
    EXPECT_EQ(colour.Execute(tk), TK_Complete);
    EXPECT_EQ(tk.GetLastKey(), -1);
    EXPECT_EQ(tk.GetKeyCount(), 0);
    EXPECT_EQ(tk.GetErrorCount(), 0);

    tk.SetFlags(Y3DFlagReportExecute);
    tk.SetLastKey(7);
    EXPECT_EQ(colour.Execute(tk), TK_Error);
    EXPECT_EQ(tk.GetLastKey(), -1);
    EXPECT_EQ(tk.GetLastError(), "Execute function not implemented for opcode " + opcodeText(0x22));
}

TEST(OpcodeHandler, InterpretAndDuplicateAreNotSupported)
{
    Y3DStreamToolkit tk;
    TK_Cutting_Plane cut;
    EXPECT_EQ(cut.Interpret(tk, 1, "special"), TK_Error);
    EXPECT_EQ(tk.GetLastError(), "Interpret(string) function not implemented for opcode " + opcodeText(0x2F));
    // The literal 0 is an exact match for an integer parameter, so it selects that overload and
    // not the string one with a null pointer; the text without "(string)" confirms it.
    EXPECT_EQ(cut.Interpret(tk, 1, 0), TK_Error);
    EXPECT_EQ(tk.GetLastError(), "Interpret function not implemented for opcode " + opcodeText(0x2F));

    // The pointer starts out non-null so that the test can see Duplicate clear it. The failure
    // also replaces the earlier error text with an empty one.
    BBaseOpcodeHandler* duplicate = &cut;
    EXPECT_EQ(cut.Duplicate(tk, &duplicate), TK_Error);
    EXPECT_EQ(duplicate, nullptr);
    EXPECT_EQ(tk.GetLastError(), "");
    EXPECT_FALSE(cut.Query());
}

TEST(OpcodeHandler, NotifyObserverReachesTheObserverWhenThereIsOne)
{
    struct Recorder : BaseOpcodeHandlerObserver {
        BBaseOpcodeHandler* handler = nullptr;
        int data = -1;
        void notify(BBaseOpcodeHandler* h, int d) override
        {
            handler = h;
            data = d;
        }
    } recorder;
    TK_Visibility visibility;
    // Without an observer the call does nothing. The recorder starts at -1, so the 0 passed later
    // can be told from no call at all.
    visibility.NotifyObserver(3);
    visibility.SetObserver(&recorder);
    visibility.NotifyObserver(0);
    EXPECT_EQ(recorder.handler, &visibility);
    EXPECT_EQ(recorder.data, 0);
    EXPECT_EQ(visibility.NeededVersion(), 0);
}

} // namespace

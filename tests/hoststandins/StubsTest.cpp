// What the legacy converter answers for what is no drawing: honestly that
// it cannot convert it, touching nothing.
#include "StandInTestSupport.h"

#include "QuillsetEditor/KvxConverter.h"

#include <fstream>

TEST(StubsTest, TheConverterRefusesWhatIsNoDrawingAndLeavesTheOutputAlone)
{
    TempDir folder;
    std::ofstream(folder.file("old.drw")) << "drawing";
    std::ofstream(folder.file("out.kvx")) << "before";
    std::u16string source = wideOf(folder.file("old.drw")), output = wideOf(folder.file("out.kvx"));
    std::u16string missing = wideOf(folder.file("none.drw"));
    KvxConverter::CKvxConverter converter;
    EXPECT_EQ(converter.Convert(source.c_str(), output.c_str(), source.c_str(), u"/b", u""), E_FAIL);
    EXPECT_EQ(converter.Convert(missing.c_str(), output.c_str(), missing.c_str(), u"/b", u""), E_FAIL);
    std::ifstream in(folder.file("out.kvx"));
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "before");
}

/*
 * Checks that exceptions thrown as pointers can be handled through their common base with code,
 * message and concrete class intact. One template repeats the same raise and inspection for each
 * listed class, and a separate test covers a throw whose static type is the base pointer.
 */
#include "PixloreTestSupport.h"

#include "pixlore/runtime/PIXLOREException.h"

using namespace Pixlore;

namespace {

template <class Exception>
void checkFamilyMember()
{
    try {
        throwException<Exception>("Out of bounds request", 3);
    } catch (PIXLOREException* raised) {
        CaughtException owned(raised);
        EXPECT_NE(dynamic_cast<Exception*>(raised), nullptr);
        EXPECT_EQ(raised->getCode(), 3);
        EXPECT_STREQ(raised->getMessage().data(), "Out of bounds request");
        EXPECT_EQ(raised->getMessage().encoding(), StringBuffer::kNarrow);
    }
}

} // namespace

TEST(PIXLOREException, EveryClassIsCaughtThroughTheBasePointer)
{
    checkFamilyMember<PIXLORESettingsException>();
    checkFamilyMember<SystemException>();
    checkFamilyMember<FileIOException>();
    checkFamilyMember<ImageConstructionException>();
    checkFamilyMember<ImageException>();
    checkFamilyMember<ImageContextException>();
    checkFamilyMember<ImageFilterException>();
    checkFamilyMember<FileDescriptorException>();
    checkFamilyMember<RgbPalettzAreziException>();
    checkFamilyMember<FormatCodecException>();
}

// Handlers are matched by the static type of the thrown pointer, and a base pointer does not
// convert down to a derived one. The inner handler is therefore passed over, although the object
// is of its class, as the cast in the outer handler shows.
TEST(PIXLOREException, AConcreteHandlerDoesNotSeeABaseTypedThrow)
{
    bool concrete = false;
    bool base = false;
    try {
        try {
            throwExceptionAsBase<PIXLORESettingsException>("Must be called before loading any images", 0);
        } catch (PIXLORESettingsException* raised) {
            concrete = true;
            delete raised;
        }
    } catch (PIXLOREException* raised) {
        CaughtException owned(raised);
        base = true;
        EXPECT_NE(dynamic_cast<PIXLORESettingsException*>(raised), nullptr);
        EXPECT_EQ(raised->getCode(), 0);
    }
    EXPECT_FALSE(concrete);
    EXPECT_TRUE(base);
}

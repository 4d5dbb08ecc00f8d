// Regions, origins, runs and rows come from callers and, through codecs,
// from files: every paste, blend, column paste, read and construction of a
// static or tiled image must stay inside the image, the caller's buffer and
// the tile grid, whatever they say. The input picks the image (kind, data
// type, size), then a list of operations, each with a source (size, origin,
// runs that may lie, rows that may come short) taken from the bytes that
// follow; contexts then read, write and lend at coordinates of their own,
// and reads are scaled or resampled to sizes of their own. A static image
// sits between guard bytes that must stay intact.
// Seeds: a few hand-made operation lists, and the inputs a libFuzzer run kept.
#include "pixlore/images/ImageContext.h"
#include "pixlore/images/StaticImage.h"
#include "pixlore/images/TiledImage.h"
#include "pixlore/models/ColorModel.h"
#include "pixlore/models/DataModel.h"
#include "pixlore/models/RowProviderInterface.h"
#include "pixlore/resampling/ResampledRowProviders.h"
#include "pixlore/runtime/FileSpecifier.h"
#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/session/PIXLORESession.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Pixlore;

namespace {

// Hands out the fuzz input front to back. Reading past the end gives zeros instead of failing, so
// an operation cut off halfway still gets all its values; the loops that consume input test
// empty() to stop early.
class Input {
public:
    Input(const uint8_t* data, size_t size) : _data(data), _size(size) {}
    bool empty() const { return _at >= _size; }
    uint8_t byte() { return _at < _size ? _data[_at++] : 0; }
    // Takes two bytes and reduces them to 0 through limit - 1, so limit must be above zero. Bytes
    // 1 and 1 make 257, which a limit of 96 turns into 65.
    int32_t number(int32_t limit) { return int32_t((uint32_t(byte()) << 8 | byte()) % uint32_t(limit)); }
    // Mostly near the image, now and then anywhere at all.
    int32_t coordinate()
    {
        // 8 of the 256 values lead to a full 32-bit number, negative ones included. Exhausted
        // input also lands here, as its zero is below 8, and yields coordinate 0.
        uint8_t kind = byte();
        if (kind < 8) {
            int32_t far = int32_t(uint32_t(byte()) << 24 | uint32_t(byte()) << 16 | uint32_t(byte()) << 8 | byte());
            return far;
        }
        // Gives -200 through 499. With image sides of 1 to 300, that covers starts before the
        // image, inside it and past its far edge.
        return number(700) - 200;
    }

private:
    const uint8_t* _data;
    size_t _size;
    size_t _at = 0;
};

// Rows of fuzzed bytes with runs as the input says, true or not.
class HostileRows : public RowProviderInterface {
public:
    // Clones the model, so the provider does not depend on the caller's copy. Both sides are 1 to
    // 96, so there is at least one row to give.
    HostileRows(const DataModel& model, Input& input)
        : _model(model.clone()), _width(1 + input.number(96)), _height(1 + input.number(96))
    {
        uint8_t flags = input.byte();
        _runs = flags & 1;
        _shortRows = flags & 2;
        _lyingRowBytes = flags & 4;
        // Read as signed, so the claimed count runs from -128 to 127, unrelated to the four runs
        // actually listed below.
        _runCount = int32_t(int8_t(input.byte()));
        for (int i = 0; i < 4; ++i)
            _runList.push_back({input.coordinate(), input.coordinate()});
        _seed = input.byte();
    }
    // Fills the row with a pattern made from the seed, the byte's place and the row number: seed
    // 10, row 2, byte 3 gives 10 + 21 + 26 = 57. Once the rows are used up it leaves the buffer as
    // it was.
    void getNextRow(DataBuffer& row) override
    {
        if (_next >= _height)
            return;
        int32_t bytes = dataTypeRowBytes(_width, _model->dataType());
        if (_shortRows && (_next & 1))
            bytes /= 2; // a row shorter than promised
        // The buffer only grows. A short row therefore shows in its size only if the caller's
        // buffer was small; in a larger one the tail keeps its old bytes.
        if (row.size() < bytes)
            row.resize(bytes);
        for (int32_t i = 0; i < bytes; ++i)
            row.data()[i] = uint8_t(_seed + i * 7 + _next * 13);
        ++_next;
        // Starting the run list over makes each row offer the same four runs.
        _run = 0;
    }
    int32_t rowsRemaining() override { return _height - _next; }
    Size getSize() override { return Size{_width, _height}; }
    DataModel* getDataModel() override { return _model.get(); }
    bool hasRuns() override { return _runs; }
    bool getNextRun(int32_t& start, int32_t& length) override
    {
        if (_run >= _runList.size())
            return false;
        start = _runList[_run].first;
        length = _runList[_run].second;
        ++_run;
        return true;
    }
    void hint() override {}
    int32_t getRunCount() override { return _runs ? _runCount : 1; }
    // When lying, it claims a third of the true size: a 90-byte row is announced as 30, while
    // getNextRow still works from 90.
    int32_t getRowBytes() override
    {
        int32_t bytes = dataTypeRowBytes(_width, _model->dataType());
        return _lyingRowBytes ? bytes / 3 : bytes;
    }
    bool isValid() override { return true; }

private:
    std::unique_ptr<DataModel> _model;
    int32_t _width;
    int32_t _height;
    bool _runs;
    bool _shortRows;
    bool _lyingRowBytes;
    int32_t _runCount;
    std::vector<std::pair<int32_t, int32_t>> _runList;
    size_t _run = 0;
    int32_t _next = 0;
    uint8_t _seed;
};

// Maps any non-negative choice to one of six models, which the caller owns. The remainder 5 falls
// to the default, a gray model with alpha set.
std::unique_ptr<DataModel> modelFor(int32_t choice)
{
    switch (choice % 6) {
    case 0:
        return std::unique_ptr<DataModel>(new BitonalModel);
    case 1:
        return std::unique_ptr<DataModel>(new RgbGrayModel);
    case 2:
        return std::unique_ptr<DataModel>(new DataModel(1, kSixteenBit, 16));
    case 3:
        return std::unique_ptr<DataModel>(new RgbModel);
    case 4:
        return std::unique_ptr<DataModel>(new DataModel(1, kSixtyFourBit, 64));
    default: {
        RgbGrayModel* gray = new RgbGrayModel;
        gray->setAlpha(3, 0);
        return std::unique_ptr<DataModel>(gray);
    }
    }
}

// Takes ownership of the provider, and accepts null. The number of rows is asked for once, so the
// loop ends even if the provider's own count never goes down.
void drain(RowProviderInterface* provider)
{
    std::unique_ptr<RowProviderInterface> rows(provider);
    if (!rows)
        return;
    DataBuffer row;
    for (int32_t left = rows->rowsRemaining(); left > 0; --left)
        rows->getNextRow(row);
}

// A context over a region, then units, runs and tiles at any coordinates.
void useContext(ImageImp& image, Input& input)
{
    Size size{input.coordinate(), input.coordinate()};
    PixelPoint at{input.coordinate(), input.coordinate()};
    // One byte carries several choices: bit 0 goes to createContext, bit 1 switches bounds
    // checking off, and the top three bits give a last argument of 1 to 8. For 0x62 that is bit 0
    // clear, checking off and 4.
    const uint8_t mode = input.byte();
    std::unique_ptr<ImageContextRep> context(image.createContext(mode & 1, size, at, 1 + (mode >> 5)));
    if (!context)
        return;
    if (mode & 2)
        context->setBoundsChecking(false);
    // Room for 64 values of eight bytes, enough for the widest data type used here. The run
    // lengths below come from number(64), so they stop at 63.
    std::vector<uint64_t> run(64, 0);
    for (int step = 0; step < 8 && !input.empty(); ++step) {
        const uint8_t what = input.byte();
        const int32_t x = input.coordinate(), y = input.coordinate();
        // The try sits inside the loop so that a refused call ends only its own step; the context
        // stays in use for the next one. Exceptions are raised as pointers, and the catcher must
        // delete them.
        try {
            switch (what % 8) {
            case 0:
                context->getBit(x, y);
                context->getByte(x, y);
                break;
            case 1:
                context->getShort(x, y);
                context->getInt(x, y);
                context->getLong(x, y);
                break;
            case 2:
                context->setBit(x, y, what);
                context->setShort(x, y, int16_t(x));
                break;
            case 3:
                context->setInt(x, y, x);
                context->setLong(x, y, y);
                context->setPixel(x, y, context->getPixel(x, y));
                break;
            case 4:
                // The run calls take the row before the column, unlike the single-pixel calls
                // above.
                context->getRun(y, x, input.number(64), run.data());
                break;
            case 5:
                context->putRun(y, x, input.number(64), run.data());
                context->fillRun(y, x, input.number(64), PixelValue(context->getPixelType(), 3));
                break;
            case 6: {
                void* data = nullptr;
                // Only a tile that was really lent is given back. Bit 3 picks how: 6 returns it
                // plainly, 14 returns it as written.
                if (context->lendTile(x, y, data))
                    (what & 8) ? (void)context->returnTileWritten() : context->returnTile();
                context->isTileStored(x, y);
                break;
            }
            default:
                context->flush();
                break;
            }
        } catch (PIXLOREException* raised) {
            delete raised;
        }
    }
}

// Applies up to eight operations to one image, so each works on what the earlier ones left. The
// low three bits of the choice select the operation, and bits 3 and 4 serve as its flags. A raised
// exception ends that operation alone.
void run(ImageImp& image, const DataModel& model, Input& input)
{
    for (int op = 0; op < 8 && !input.empty(); ++op) {
        uint8_t choice = input.byte();
        try {
            switch (choice % 8) {
            case 6:
                useContext(image, input);
                break;
            case 7: {
                const Size target{1 + input.number(300), 1 + input.number(300)};
                const int32_t kernel = input.byte() % 8;
                RowProviderInterface* rows = image.read(*image.getSize(), PixelPoint{0, 0}, 4);
                // Kernel 7 stands for the plain scaler; 0 to 6 go to the resampler. drain frees
                // only the outer provider, and nothing here frees the inner one separately.
                drain(kernel == 7 ? createScale(rows, target)
                                  : createResampledProvider(rows, target, kernel, choice & 8, choice & 16, false,
                                                            nullptr));
                break;
            }
            case 0: {
                // The position is read in its own statement before the rows are built, which fixes
                // the order in which input bytes are used.
                PixelPoint at{input.coordinate(), input.coordinate()};
                image.paste(new HostileRows(model, input), at, choice & 8);
                break;
            }
            case 1: {
                PixelPoint at{input.coordinate(), input.coordinate()};
                int32_t opacity = input.byte();
                image.blend(new HostileRows(model, input), at, opacity, choice & 8);
                break;
            }
            case 2: {
                PixelPoint at{input.coordinate(), input.coordinate()};
                image.paste(new HostileRows(model, input), at);
                break;
            }
            case 3: {
                Size size{input.coordinate(), input.coordinate()};
                PixelPoint at{input.coordinate(), input.coordinate()};
                drain(image.read(size, at, input.byte() % 9));
                break;
            }
            case 4:
                image.clear();
                break;
            default: {
                // Builds a separate image from the rows, leaving the one under test alone. It is
                // gone when the case ends.
                TiledImage built;
                built.construct(new HostileRows(model, input), input.byte() % 9, kDefaultTileSize);
                // The size is dereferenced only after isValid has confirmed the image.
                if (built.isValid())
                    drain(built.read(*built.getSize(), PixelPoint{0, 0}, input.byte() % 8));
                break;
            }
            }
        } catch (PIXLOREException* raised) {
            delete raised;
        }
    }
}

// Creates the session on the first call and returns the same one afterwards, so all inputs in a
// process share it.
PIXLORESession* session()
{
    static PIXLORESession* made = [] {
        std::string folder = std::filesystem::temp_directory_path().string() + "/image-fuzz-XXXXXX";
        // mkdtemp replaces the X's in place, so folder holds the real directory name from here on.
        if (!mkdtemp(&folder[0]))
            std::abort();
        // The length counts the terminating zero as part of the text.
        FileSpecifier where(StringBuffer(int32_t(folder.size() + 1), folder.c_str(), StringBuffer::kNarrow), 0);
        PIXLORESession* created = PIXLORESession::createSession(where, 0, 0);
        created->setMemoryLimit(4096);
        // The exit handler cannot capture, and folder is gone by then, hence a static copy. It is
        // constructed before the handler is registered, so it is still alive when the handler
        // runs.
        static std::string removed = folder;
        std::atexit([] {
            // The session is released first, so its folder is not removed from under it.
            PIXLORESession::releaseSession();
            std::filesystem::remove_all(removed);
        });
        return created;
    }();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    session();
    Input input(data, size);
    // Bit 0 chooses tiled or static, the remaining bits the model: 11 means a tiled image with
    // model 5, gray with alpha.
    const uint8_t kind = input.byte();
    std::unique_ptr<DataModel> model = modelFor(kind >> 1);
    const Size imageSize{1 + input.number(300), 1 + input.number(300)};
    if (kind & 1) {
        TiledImage image;
        try {
            image.construct(imageSize, *model, PixelValue(model->pixelType(), 5), kDefaultTileSize);
        } catch (PIXLOREException* raised) {
            delete raised;
            return 0;
        }
        run(image, *model, input);
        return 0;
    }
    // Adds 0 to 64 spare bytes per row in steps of eight, so the row stride may exceed what the
    // pixels need.
    const int64_t rowBytes = dataTypeRowBytes(imageSize.width, model->dataType()) + input.number(9) * 8;
    const size_t guard = 64;
    // The buffer is declared before the image that works in it, so it outlives that image. Guards
    // and pixels alike start as 0xA5.
    std::vector<uint8_t> bytes(size_t(rowBytes * imageSize.height) + 2 * guard, 0xA5);
    StaticImage image;
    try {
        // The image is told only about the middle part: its pointer starts after the front guard,
        // and its length leaves out both guards.
        image.construct(bytes.data() + guard, int32_t(rowBytes * imageSize.height), int32_t(rowBytes), imageSize,
                        *model);
    } catch (PIXLOREException* raised) {
        delete raised;
        return 0;
    }
    run(image, *model, input);
    // Each turn checks one byte from either end: i = 0 looks at the first and last bytes, i = 63
    // at the two next to the pixels.
    for (size_t i = 0; i < guard; ++i)
        if (bytes[i] != 0xA5 || bytes[bytes.size() - 1 - i] != 0xA5)
            std::abort();
    return 0;
}

#ifndef KVXHOST_CLI_THUMBNAILSCOMMAND_H
#define KVXHOST_CLI_THUMBNAILSCOMMAND_H

#include "kvxhost/Command.h"

namespace KVXHost {

// kvxhost thumbnails PACKAGE [-o OUT]: makes the thumbnail of every sheet
// whose picture is a raster image, through the thumbnail pool, and saves
// the package (in place, or as OUT).
class ThumbnailsCommand : public CliSavingCommand<ThumbnailsCommand> {
public:
    static constexpr const char* kName = "thumbnails";
    CLI::App* addTo(CLI::App& app) override;
    int run() override;
};

} // namespace KVXHost

#endif

/*
 * Checks that the shared image peer service reads its access token through the container's API
 * client, following a token set later and having none once the container is gone.
 */
#include "providers/catalog/product_image_providers.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ProductImageProvidersTest, ThePeerSendsTheApiClientsTokenWhileTheClientLives)
{
    {
        Container container;
        const auto service = container.read(productImagePeerServiceProvider);
        EXPECT_EQ(service.get(), &ProductImagePeerService::instance());
        EXPECT_EQ(service->accessToken(), std::nullopt);
        container.read(apiClientProvider)->setJwtToken(QStringLiteral("eyJ.kasa.1"));
        EXPECT_EQ(service->accessToken(), QStringLiteral("eyJ.kasa.1"));
    }
    // The service is a process-wide instance that outlives the container, so a token left behind
    // would reach later tests.
    EXPECT_EQ(ProductImagePeerService::instance().accessToken(), std::nullopt);
}

} // namespace
} // namespace korvane

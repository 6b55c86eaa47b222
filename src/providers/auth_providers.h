#pragma once

#include "domain/services/password_hash_service_impl.h"
#include "infrastructure/repositories/sqlite_user_repository.h"
#include "platform/container/container.h"
#include "providers/database_providers.h"

namespace korvane {

inline const Provider<IHashService> hashServiceProvider {
    "hashServiceProvider",
    [](Ref &) -> std::shared_ptr<IHashService> {
        return std::make_shared<PasswordHashServiceImpl>();
    }
};

inline const Provider<IUserRepository> userRepositoryProvider {
    "userRepositoryProvider",
    [](Ref &ref) -> std::shared_ptr<IUserRepository> {
        return std::make_shared<SqliteUserRepository>(ref.watch(dbGatewayProvider));
    }
};

} // namespace korvane

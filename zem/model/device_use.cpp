/*
 * Looks up whether a device id is stored in either hardware column of the PROJECTS table by having
 * the engine count the matching rows.
 */
#include <string>

#include "zem/db/database.h"
#include "zem/model/data_object.h"

namespace zem {

std::string CDataObject::DeviceInUseSql(int32_t deviceId) {
    const std::string id = std::to_string(deviceId);
    return std::string("SELECT Count(*) as COUNT_NUM FROM [") + "PROJECTS" + "] WHERE [" + "HardwareDevice1" +
           "] = " + id + " OR [" + "HardwareDevice2" + "] = " + id;
}

// An empty optional means the answer is unknown, after a missing database, a failed query or an
// exception; false means the count was 0.
std::optional<bool> CDataObject::IsDeviceInUse(int32_t deviceId) {
    try {
        if (!database_) return std::nullopt;
        const std::string sql = DeviceInUseSql(deviceId);
        std::string error;
        int32_t count = 0;
        bool found = false;
        if (!database_->QueryLong(sql.c_str(), &error, "COUNT_NUM", &count, &found) || !found)
            return std::nullopt;
        return count > 0;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace zem

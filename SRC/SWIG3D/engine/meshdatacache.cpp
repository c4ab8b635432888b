/*
 * Publishes the memory and disk caches for mesh data, which share transfer through their base
 * MeshDataCache.
 */
#include "SWIG3D/frame/module.h"
#include "engine/mesh/diskdatacache.h"

namespace zem {

ZEM_MODULE(meshdatacache_mod, m) {
  m.type<MeshDataCache>().def("transfer", &MeshDataCache::transfer);
  m.type<MemoryDataCache>().derives<MeshDataCache>().init<>().destructor();
  m.type<DiskDataCache>().derives<MeshDataCache>().init<>().destructor();
}

}  // namespace zem

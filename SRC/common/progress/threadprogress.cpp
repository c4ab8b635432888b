// How progresses are made and found: by name in their thread's list, by id in the whole process.

#include <algorithm>
#include <map>

#include "common/progress/progress.h"
#include "common/runtime/immortal.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

// Finds progresses of all threads by id. The pointers are weak, so an entry does not keep its
// progress alive.
struct IdTable {
  RecordLock idlock;  ///< may be taken inside a thread's progress lock; no lock is taken inside it
  std::map<int, std::weak_ptr<Progress>> idmap;
};

Immortal<IdTable> ids;

std::shared_ptr<Progress> makeProgress(ProgressType type, const std::string& name,
                                       ZEMThreadState& state) {
  switch (type) {
    case DEFINITE: return std::make_shared<DefiniteProgress>(name, state);
    case LOGDEFINITE: return std::make_shared<LogDefiniteProgress>(name, state);
    case INDEFINITE: return std::make_shared<IndefiniteProgress>(name, state);
  }
  throw ErrProgrammingError("Unknown Progress type");
}

void registerId(const std::shared_ptr<Progress>& progress) {
  const KeyHolder key(ids->idlock);
  // Entries of dead progresses are swept out only here, so they may linger until the next
  // registration. Lookups must therefore expect expired pointers.
  std::erase_if(ids->idmap, [](const auto& entry) { return entry.second.expired(); });
  ids->idmap[progress->id()] = progress;
}

ZEMThreadState& callersState() {
  ZEMThreadState* const state = findThreadState();
  if (!state) throw ErrProgrammingError("A thread needs a ZEMThreadState to report progress.");
  return *state;
}

}  // namespace

// Keeps the list in order of last request, with the newest at the back: asking for b in [a, b, c]
// leaves [a, c, b]. A progress that is found keeps its kind, its id and its stop flag, whatever
// type was asked for.
std::shared_ptr<Progress> ZEMThreadState::getProgress(std::string_view name, ProgressType type) {
  const KeyHolder key(progressLock_);
  const auto found = std::ranges::find(progresses_, name, &Progress::name);
  if (found != progresses_.end()) {
    std::rotate(found, found + 1, progresses_.end());
  } else {
    // Registering takes the id lock inside the progress lock, which fixes the order of the two;
    // the reverse order elsewhere could deadlock.
    registerId(progresses_.emplace_back(makeProgress(type, std::string(name), *this)));
  }
  return progresses_.back();
}

// Takes no lock, so another thread must hold the progress lock during the search and for as long
// as it uses the reference.
Progress& ZEMThreadState::findProgress(std::string_view name) const {
  const auto found = std::ranges::find(progresses_, name, &Progress::name);
  if (found == progresses_.end()) throw ErrNoProgress();
  return **found;
}

std::vector<std::string> ZEMThreadState::getProgressNames() const {
  std::vector<std::string> names;
  for (const auto& progress : progresses_) names.push_back(progress->name());
  return names;
}

void ZEMThreadState::impedeProgress() {
  const KeyHolder key(progressLock_);
  // Calls stop1() because stop() would lead straight back here. Only progresses now in the list
  // are stopped; one made later starts with a clear flag.
  for (const auto& progress : progresses_) progress->stop1();
}

void ZEMThreadState::deleteProgress(const Progress& progress) {
  std::shared_ptr<Progress> dying;  // dies after the key, for its destructor calls the bar hook
  const KeyHolder key(progressLock_);
  const auto found = std::ranges::find(progresses_, progress.id(), &Progress::id);
  if (found == progresses_.end()) return;
  // Moved out first, so that erase() destroys only an empty pointer and the destructor cannot run
  // under the lock. If an operation still shares the progress, it lives on until that lets go.
  dying = std::move(*found);
  progresses_.erase(found);
}

std::shared_ptr<Progress> getProgress(std::string_view name, ProgressType type) {
  return callersState().getProgress(name, type);
}

Progress& findProgress(std::string_view name) { return callersState().findProgress(name); }

std::shared_ptr<Progress> findProgressByID(int id) {
  const KeyHolder key(ids->idlock);
  const auto entry = ids->idmap.find(id);
  // An expired entry gives null, just as an unknown id does. Otherwise the result shares
  // ownership, so the object cannot be destroyed while the caller holds it.
  return entry == ids->idmap.end() ? nullptr : entry->second.lock();
}

void deleteProgress(const Progress* progress) {
  if (progress) progress->state_.deleteProgress(*progress);
}

}  // namespace zem

/*
 * Keeps a sparse matrix in one of four storages and moves it between them: growing rows, one
 * packed array, packed rows mixed with triples of 3 x 3 blocks, or a view that reads another
 * matrix through index maps. insert() switches to growing rows, and consolidate() sorts, sums
 * repeats and packs. Assembly of a known shape goes through beginFill(), fillRow() and endFill(),
 * in that order. Views and matrices with triples hold a copy_, which supplies packed rows on
 * demand, and a change through ownStorage() turns that copy into the matrix itself. rowStarts_,
 * nnonzeros_, usedColumns_ and consolidated_ must agree with the storage after each step.
 */
#include "engine/linalg/sparsematcore.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <numeric>

#include "common/runtime/parallel.h"
#include "common/runtime/zemerror.h"
#include "engine/linalg/triples.h"

namespace zem {
namespace {

// The bound is INT_MAX so that the i + 1 and j + 1 which insert() passes to resize() still fit in
// an int.
void checkPosition(int i, int j) {
  checkedIndex(i, INT_MAX);
  checkedIndex(j, INT_MAX);
}

}  // namespace

long nSparseMatCores() { return SparseMatCore::liveCount(); }

SparseMatCore::SparseMatCore(int nrows, int ncols) {
  resize(checkedSize(nrows), checkedSize(ncols));
}

SparseMatCore SparseMatCore::view(std::shared_ptr<const SparseMatCore> source, const DoFMap& rows,
                                  const DoFMap& columns) {
  // A view's rows count as consolidated without being sorted. That holds only if the source's rows
  // are sorted without repeats and the maps keep that order. The domains must cover the source,
  // since the loops below index the maps by its rows and columns.
  if (source->view_ || !source->consolidated() || !isView(rows) || !isView(columns) ||
      rows.domain() < source->nrows() || columns.domain() < source->ncols()) {
    throw ErrProgrammingError("A view needs a consolidated matrix and ordered one-to-one maps");
  }
  SparseMatCore core(rows.range(), columns.range());
  auto view = std::make_unique<View>();
  // The row map is inverted, because a view is read by its own rows: if source rows 0, 1, 2 map to
  // unmapped, 0, 1, sourceRows becomes {1, 2}. The column map keeps its direction, since columns
  // are translated as the source's entries are read.
  view->sourceRows.assign(rows.range(), -1);
  for (int i = 0; i < source->nrows(); ++i) {
    if (rows[i] != DoFMap::unmapped) view->sourceRows[rows[i]] = i;
  }
  view->columns.resize(source->ncols());
  for (int j = 0; j < source->ncols(); ++j) view->columns[j] = columns[j];
  view->source = std::move(source);
  core.view_ = std::move(view);
  // A copy_ that is set, even with no rows made yet, is what makes packedRows() false and sends
  // row() to packedCopy().
  core.copy_ = std::make_unique<PackedCopy>();
  std::atomic<std::size_t> entries = 0;
  parallelRanges(core.nrows_, 1024, [&](std::size_t begin, std::size_t end) {
    std::size_t count = 0;
    for (auto i = static_cast<int>(begin); i < static_cast<int>(end); ++i) {
      core.forEachInRow(i, [&](int j, double) {
        ++count;
        // Ranges on different threads can meet the same column. Each store writes the same value,
        // so relaxed order is enough.
        std::atomic_ref(core.usedColumns_[j]).store(true, std::memory_order_relaxed);
      });
    }
    entries.fetch_add(count, std::memory_order_relaxed);
  });
  core.nnonzeros_ = entries;
  return core;
}

bool SparseMatCore::isView(const DoFMap& map) {
  int last = DoFMap::unmapped;
  for (int i = 0; i < map.domain(); ++i) {
    if (map[i] == DoFMap::unmapped) continue;
    // Strictly rising targets rule out both reordering and repeats: 0, unmapped, 2 passes, while
    // 2, 1 and 1, 1 fail.
    if (map[i] <= last) return false;
    last = map[i];
  }
  return true;
}

bool SparseMatCore::is_nonempty_row(int i) const {
  if (i < 0 || i >= nrows_) return false;
  bool any = false;
  // Visiting the entries where they are avoids the packed copy that row() would make. A view's row
  // can be empty although its source row is not, if none of its columns are mapped.
  forEachInRow(i, [&](int, double) { any = true; });
  return any;
}

SparseMatCore::Viewed SparseMatCore::viewed() const {
  if (!view_) return {this, {}, {}};
  return {view_->source.get(), view_->sourceRows, view_->columns};
}

const SparseMatCore& SparseMatCore::packedCopy() const {
  // Threads that call row() at once wait here for a single copy. gather() runs its callback twice,
  // first to count and then to place, so both passes must visit the same entries.
  std::call_once(copy_->making, [this] {
    auto rows = std::make_unique<SparseMatCore>(gather(nrows_, ncols(), [&](const auto& put) {
      for (int i = 0; i < nrows_; ++i) {
        forEachInRow(i, [&](int j, double value) { put(i, j, value); });
      }
    }));
    rows->consolidated_ = true;  // each row comes in order
    copy_->rows = std::move(rows);
  });
  return *copy_->rows;
}

void SparseMatCore::ownStorage() {
  if (packedRows()) return;
  // The rows are moved to a local first, because the assignment replaces copy_, which owns the
  // object they come from. Afterwards copy_ is null, so packedRows() is true.
  SparseMatCore rows = std::move(const_cast<SparseMatCore&>(packedCopy()));
  *this = std::move(rows);
}

void SparseMatCore::resize(int nrows, int ncols) {
  ownStorage();
  if (nrows > nrows_) {
    if (growing_) {
      growing_->resize(nrows);
    } else {
      // Each new row starts and ends at the end of packed_, so it is empty. Growing rows need no
      // starts until pack() computes them.
      rowStarts_.resize(nrows + std::size_t{1}, packed_.size());
    }
    nrows_ = nrows;
  }
  if (ncols > this->ncols()) usedColumns_.resize(ncols);
}

void SparseMatCore::insert(int i, int j, double value) {
  checkPosition(i, j);
  const Entry entry{j, value};
  resize(i + 1, j + 1);
  unpack().append(i, {&entry, 1});
  usedColumns_[j] = true;
  ++nnonzeros_;
  consolidated_ = false;
}

void SparseMatCore::consolidate_row(int i) {
  checkedIndex(i, nrows_);
  // sort() returns how many entries it merged away, which keeps nnonzeros_ exact. A packed matrix
  // that is not consolidated is first unpacked into growing rows.
  if (!consolidated_) nnonzeros_ -= unpack().sort(i);
}

void SparseMatCore::consolidate() {
  if (consolidated_) return;
  if (growing_) {
    for (int i = 0; i < nrows_; ++i) consolidate_row(i);
    pack();
  } else {
    consolidatePackedRows();
  }
  // Set last, since consolidate_row() does nothing once the flag is true.
  consolidated_ = true;
}

std::vector<bool> SparseMatCore::layOutTriples(const SparsityPattern& pattern) {
  tripleOf_.assign(nrows_, -1);
  tripleRows_.clear();
  tripleBlocks_.assign(1, 0);
  std::vector<bool> inTriple(nrows_);
  // The rows of a group share its columns. Of three rows of one group that are not in nodes, the
  // next two cannot begin a triple either, so these are the triples that a scan which refused them
  // would find.
  const std::vector<int> firsts = findTriples(nrows_, [&](int i) {
    return pattern.group(i) >= 0 && pattern.group(i + 1) == pattern.group(i);
  });
  for (const int first : firsts) {
    const std::span<const int> columns = pattern.columns(pattern.group(first));
    if (!inNodes(columns)) continue;
    const int t = static_cast<int>(tripleRows_.size());
    tripleRows_.push_back(first);
    // The running sum gives each triple's first block, with the end as the last item: triples with
    // 6 and 9 columns give 0, 2, 5.
    tripleBlocks_.push_back(tripleBlocks_.back() + columns.size() / 3);
    for (int i = first; i < first + 3; ++i) {
      tripleOf_[i] = t;
      inTriple[i] = true;
    }
  }
  if (tripleRows_.empty()) tripleOf_.clear();
  return inTriple;
}

void SparseMatCore::beginFill(const SparsityPattern& pattern) {
  view_.reset();
  copy_.reset();
  growing_.reset();
  nrows_ = pattern.nrows();
  nnonzeros_ = 0;
  consolidated_ = false;
  usedColumns_.clear();
  const std::vector<bool> inTriple = layOutTriples(pattern);
  rowStarts_.resize(nrows_ + std::size_t{1});
  for (int i = 0; i < nrows_; ++i) {
    // Rows in triples get no room in packed_, so their start equals their end and loops over
    // packed rows pass them by.
    rowStarts_[i + 1] = rowStarts_[i] + (inTriple[i] ? 0 : pattern.rowLength(i));
  }
  packed_.resize(rowStarts_.back());
  filled_.resize(rowStarts_.back());
  blockColumns_.resize(tripleBlocks_.back());
  blockValues_.resize(9 * tripleBlocks_.back());
  blockFilled_.resize(9 * tripleBlocks_.back());
  // Each row's entries are first touched by the thread that fills them.
  parallelRanges(nrows_, 1024, [&](std::size_t begin, std::size_t end) {
    for (auto i = static_cast<int>(begin); i < static_cast<int>(end); ++i) {
      if (pattern.rowLength(i) == 0) continue;
      const std::span<const int> columns = pattern.columns(pattern.group(i));
      if (const int t = tripleOf(i); t < 0) {
        Entry* entry = &packed_[rowStarts_[i]];
        for (const int column : columns) *entry++ = {column, 0.0};
        std::fill_n(filled_.begin() + rowStarts_[i], columns.size(), false);
      } else if (tripleRows_[t] == i) {
        // Only the first row of a triple sets up its blocks, since the ranges may split a triple
        // between threads. With 6 columns there are 2 blocks, hence 3 * 6 = 18 values and flags.
        const std::size_t first = tripleBlocks_[t];
        for (std::size_t k = 0; k < columns.size(); k += 3) {
          blockColumns_[first + k / 3] = columns[k];
        }
        std::fill_n(blockValues_.begin() + 9 * first, 3 * columns.size(), 0.0);
        std::fill_n(blockFilled_.begin() + 9 * first, 3 * columns.size(), false);
      }
    }
  });
}

SparseMatCore::FillRow SparseMatCore::fillRow(int i) {
  if (const int t = tripleOf(i); t >= 0) {
    // Blocks are stored column by column, so a row's neighbouring places are three doubles apart.
    // For the second row of a triple, place 4 is at offset 1 + 3 * 4 = 13: block 1, second column,
    // second row.
    const std::size_t first = 9 * tripleBlocks_[t] + (i - tripleRows_[t]);
    return {reinterpret_cast<std::byte*>(&blockValues_[first]), 3 * sizeof(double),
            &blockFilled_[first], 3};
  }
  Entry* const entries = packed_.data() + rowStarts_[i];
  return {reinterpret_cast<std::byte*>(entries) + offsetof(Entry, value), sizeof(Entry),
          &filled_[rowStarts_[i]], 1};
}

void SparseMatCore::endFill() {
  std::vector<std::size_t> kept(nrows_ + std::size_t{1});
  parallelFor(nrows_, 1024, [&](std::size_t i) {
    // Lengths are stored one item late so that a running sum turns them into starts: 0, 2, 0, 3
    // becomes 0, 2, 2, 5. The sum is left to the branches below, because incomplete triples still
    // add their lengths.
    kept[i + 1] =
        std::count(filled_.begin() + rowStarts_[i], filled_.begin() + rowStarts_[i + 1], true);
  });
  const bool incomplete =
      std::find(blockFilled_.begin(), blockFilled_.end(), false) != blockFilled_.end();
  if (incomplete) {
    unpackIncompleteTriples(kept);
  } else {
    std::partial_sum(kept.begin(), kept.end(), kept.begin());
    if (kept.back() != packed_.size()) {
      // Each row moves to the front, so no entry is overwritten before it has moved.
      for (int i = 0; i < nrows_; ++i) {
        std::size_t to = kept[i];
        for (std::size_t k = rowStarts_[i]; k < rowStarts_[i + 1]; ++k) {
          if (filled_[k]) packed_[to++] = packed_[k];
        }
      }
      packed_.resize(kept.back());
      packed_.shrink_to_fit();
    }
    // The old starts are replaced only now, as the compaction above reads them.
    rowStarts_ = std::move(kept);
  }
  filled_.clear();
  filled_.shrink_to_fit();
  blockFilled_.clear();
  blockFilled_.shrink_to_fit();
  if (!tripleRows_.empty()) copy_ = std::make_unique<PackedCopy>();
  // Blocks that remain are full, so each counts nine entries, zeros included.
  nnonzeros_ = rowStarts_.back() + 9 * tripleBlocks_.back();
  consolidated_ = true;

  while (nrows_ > 0 && !is_nonempty_row(nrows_ - 1)) --nrows_;
  // The rows cut off at the end hold no entries, so the last start left is still the size of
  // packed_.
  rowStarts_.resize(nrows_ + std::size_t{1});
  if (!tripleOf_.empty()) tripleOf_.resize(nrows_);
  // Must follow the trimming and the new layout, both of which it reads.
  findColumns();
}

void SparseMatCore::unpackIncompleteTriples(std::vector<std::size_t>& kept) {
  // A triple that lacks a position becomes three rows, which take only what was filled.
  // Bytes, not bits: the threads write neighbouring flags.
  std::vector<std::uint8_t> complete(tripleRows_.size());
  parallelFor(tripleRows_.size(), 64, [&](std::size_t t) {
    complete[t] = std::all_of(blockFilled_.begin() + 9 * tripleBlocks_[t],
                              blockFilled_.begin() + 9 * tripleBlocks_[t + 1],
                              [](std::uint8_t filled) { return filled != 0; });
  });
  const auto forEachFilled = [&](int i, const auto& visit) {
    const int t = tripleOf_[i];
    // Place k of a row lies in block k / 3 at column k % 3. Place 4, for example, is the second
    // column of the second block, and its value is 12 doubles after the row's first.
    const std::size_t first = 9 * tripleBlocks_[t] + (i - tripleRows_[t]);
    const std::size_t places = 3 * (tripleBlocks_[t + 1] - tripleBlocks_[t]);
    for (std::size_t k = 0; k < places; ++k) {
      if (blockFilled_[first + 3 * k]) {
        visit(blockColumns_[tripleBlocks_[t] + k / 3] + static_cast<int>(k % 3),
              blockValues_[first + 3 * k]);
      }
    }
  };
  for (int i = 0; i < nrows_; ++i) {
    if (const int t = tripleOf_[i]; t >= 0 && !complete[t]) {
      forEachFilled(i, [&](int, double) { ++kept[i + 1]; });
    }
  }
  std::partial_sum(kept.begin(), kept.end(), kept.begin());

  // A new array is needed because rows released from triples had no room in packed_, and making
  // room in place could overwrite later rows.
  std::vector<Entry, UnsetItems<Entry>> rows(kept.back(), hugePages());
  for (int i = 0; i < nrows_; ++i) {
    std::size_t to = kept[i];
    if (const int t = tripleOf_[i]; t < 0) {
      for (std::size_t k = rowStarts_[i]; k < rowStarts_[i + 1]; ++k) {
        if (filled_[k]) rows[to++] = packed_[k];
      }
    } else if (!complete[t]) {
      forEachFilled(i, [&](int j, double value) { rows[to++] = {j, value}; });
    }
  }
  packed_ = std::move(rows);
  rowStarts_ = std::move(kept);

  // The complete triples move to the front, as the rows did.
  std::vector<int> renumbered(tripleRows_.size(), -1);
  std::size_t triples = 0, blocks = 0;
  for (std::size_t t = 0; t < tripleRows_.size(); ++t) {
    if (!complete[t]) continue;
    // Both numbers are read before tripleBlocks_ is written below, which may overwrite item t. If
    // the middle of three triples with starts 0, 2, 6, 9 is incomplete, the starts become 0, 2, 5
    // and renumbered is 0, -1, 1.
    const std::size_t first = tripleBlocks_[t], count = tripleBlocks_[t + 1] - first;
    std::copy_n(blockColumns_.begin() + first, count, blockColumns_.begin() + blocks);
    std::copy_n(blockValues_.begin() + 9 * first, 9 * count, blockValues_.begin() + 9 * blocks);
    tripleRows_[triples] = tripleRows_[t];
    renumbered[t] = static_cast<int>(triples);
    tripleBlocks_[triples++] = blocks;
    blocks += count;
  }
  tripleRows_.resize(triples);
  tripleBlocks_.resize(triples);
  tripleBlocks_.push_back(blocks);
  blockColumns_.resize(blocks);
  blockValues_.resize(9 * blocks);
  for (int& t : tripleOf_) {
    // Rows of a dissolved triple get -1, so from here on they are read from packed_.
    if (t >= 0) t = renumbered[t];
  }
  if (triples == 0) tripleOf_.clear();
}

void SparseMatCore::findColumns() {
  // A row's last entry has its largest column.
  int ncols = 0;
  for (int i = 0; i < nrows_; ++i) {
    if (const int t = tripleOf(i); t >= 0) {
      if (tripleBlocks_[t + 1] > tripleBlocks_[t]) {
        // A block stores only its first column, so a last block at column 6 reaches column 8 and
        // gives 9 columns.
        ncols = std::max(ncols, blockColumns_[tripleBlocks_[t + 1] - 1] + 3);
      }
    } else if (const SparseRow row = storedRow(i); !row.empty()) {
      ncols = std::max(ncols, row.back().column + 1);
    }
  }
  usedColumns_.assign(ncols, false);
  parallelFor(nrows_, 1024, [&](std::size_t i) {
    forEachInRow(static_cast<int>(i), [&](int j, double) {
      std::atomic_ref(usedColumns_[j]).store(true, std::memory_order_relaxed);
    });
  });
}

GrowingRows& SparseMatCore::unpack() {
  if (growing_) return *growing_;
  ownStorage();
  auto rows = std::make_unique<GrowingRows>();
  rows->resize(nrows_);
  for (int i = 0; i < nrows_; ++i) rows->append(i, row(i));
  // Set only after the copying, because row() reads from growing_ as soon as it exists.
  growing_ = std::move(rows);
  packed_.clear();
  packed_.shrink_to_fit();
  return *growing_;
}

void SparseMatCore::pack() {
  packed_.reserve(nnonzeros_);
  rowStarts_.resize(nrows_ + std::size_t{1});
  for (int i = 0; i < nrows_; ++i) {
    packed_.insert(packed_.end(), row(i).begin(), row(i).end());
    rowStarts_[i + 1] = packed_.size();
  }
  // Released last, since row() above still reads the growing rows.
  growing_.reset();
}

void SparseMatCore::consolidatePackedRows() {
  std::size_t end = 0;
  for (int i = 0; i < nrows_; ++i) {
    const std::span<Entry> entries = writableRow(i);
    const std::size_t count = sortAndSum(entries);
    // Rows only ever move forward, so no unread row is overwritten. If the first of two rows with
    // starts 0, 3, 5 shrinks to two entries, the second moves from 3 to 2. Until something has
    // shrunk, no copy is needed.
    if (end < rowStarts_[i]) std::copy_n(entries.begin(), count, packed_.begin() + end);
    // Row i's start may change now, but the next start must keep its old value until that row is
    // read.
    rowStarts_[i] = end;
    end += count;
  }
  rowStarts_.back() = nnonzeros_ = end;
  packed_.resize(end);
  packed_.shrink_to_fit();
}

}  // namespace zem

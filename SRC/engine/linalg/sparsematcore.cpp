#include "engine/linalg/sparsematcore.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <numeric>

#include <boost/container/small_vector.hpp>

#include "common/runtime/parallel.h"
#include "common/runtime/zemerror.h"

namespace zem {
namespace {

/// Stays off the heap for the blocks of all usual elements.
template <class T>
using BlockVector = boost::container::small_vector<T, 128>;

void checkPosition(int i, int j) {
  checkedIndex(i, INT_MAX);
  checkedIndex(j, INT_MAX);
}

bool isStored(const MatrixBlock& block, std::size_t place) {
  return block.stored.empty() || block.stored[place];
}

void checkBlock(const MatrixBlock& block) {
  const std::size_t width = block.columns.size(), count = block.rows.size() * width;
  if (block.values.size() != count || (!block.stored.empty() && block.stored.size() != count)) {
    throw ErrProgrammingError("Incompatible sizes in SparseMatCore::addBlock!");
  }
  const auto valid = [](int index) { return 0 <= index && index < INT_MAX; };
  if (std::ranges::all_of(block.rows, valid) && std::ranges::all_of(block.columns, valid)) return;
  for (std::size_t r = 0; r < block.rows.size(); ++r) {
    for (std::size_t c = 0; c < width; ++c) {
      if (isStored(block, r * width + c)) checkPosition(block.rows[r], block.columns[c]);
    }
  }
}

}  // namespace

long nSparseMatCores() { return SparseMatCore::liveCount(); }

SparseMatCore::SparseMatCore(int nrows, int ncols) {
  resize(checkedSize(nrows), checkedSize(ncols));
}

SparseMatCore SparseMatCore::view(std::shared_ptr<const SparseMatCore> source, const DoFMap& rows,
                                  const DoFMap& columns) {
  if (!source->consolidated() || !isView(rows) || !isView(columns) ||
      rows.domain() < source->nrows() || columns.domain() < source->ncols()) {
    throw ErrProgrammingError("A view needs a consolidated matrix and ordered one-to-one maps");
  }
  SparseMatCore core(rows.range(), columns.range());
  auto view = std::make_unique<View>();
  view->sourceRows.assign(rows.range(), -1);
  for (int i = 0; i < source->nrows(); ++i) {
    if (rows[i] != DoFMap::unmapped) view->sourceRows[rows[i]] = i;
  }
  view->columns.resize(source->ncols());
  for (int j = 0; j < source->ncols(); ++j) view->columns[j] = columns[j];
  view->source = std::move(source);
  core.view_ = std::move(view);

  std::atomic<std::size_t> count = 0;
  parallelRanges(core.nrows_, 1024, [&](std::size_t begin, std::size_t end) {
    std::size_t entries = 0;
    for (auto i = static_cast<int>(begin); i < static_cast<int>(end); ++i) {
      core.forEachInRow(i, [&](int j, double) {
        ++entries;
        std::atomic_ref(core.usedColumns_[j]).store(true, std::memory_order_relaxed);
      });
    }
    count.fetch_add(entries, std::memory_order_relaxed);
  });
  core.nnonzeros_ = count;
  return core;
}

bool SparseMatCore::isView(const DoFMap& map) {
  int last = DoFMap::unmapped;
  for (int i = 0; i < map.domain(); ++i) {
    if (map[i] == DoFMap::unmapped) continue;
    if (map[i] <= last) return false;
    last = map[i];
  }
  return true;
}

void SparseMatCore::copyView() const {
  std::call_once(view_->copying, [this] {
    // Nothing reads the storage of a view before this, which fills it once.
    auto& self = const_cast<SparseMatCore&>(*this);
    self.rowStarts_.assign(nrows_ + std::size_t{1}, 0);
    for (int i = 0; i < nrows_; ++i) {
      std::size_t length = 0;
      forEachInRow(i, [&](int, double) { ++length; });
      self.rowStarts_[i + 1] = rowStarts_[i] + length;
    }
    self.packed_.resize(nnonzeros_);
    parallelFor(nrows_, 1024, [&](int i) {
      Entry* entry = &self.packed_[rowStarts_[i]];
      forEachInRow(i, [&](int j, double value) { *entry++ = {j, value}; });
    });
    view_->copied.store(true, std::memory_order_release);
  });
}

void SparseMatCore::ownStorage() {
  if (!view_) return;
  copyView();
  view_.reset();
}

void SparseMatCore::resize(int nrows, int ncols) {
  ownStorage();
  if (nrows > nrows_) {
    if (growing_) {
      growing_->resize(nrows);
    } else {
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

void SparseMatCore::addBlock(const MatrixBlock& block) {
  checkBlock(block);
  const std::size_t width = block.columns.size();
  BlockVector<std::size_t> order(width);
  std::iota(order.begin(), order.end(), 0);
  std::ranges::sort(order, {}, [&](std::size_t c) { return std::pair(block.columns[c], c); });

  BlockVector<Entry> incoming(width);
  for (std::size_t r = 0; r < block.rows.size(); ++r) {
    std::size_t count = 0;
    for (const std::size_t c : order) {
      incoming[count] = {block.columns[c], block.values[r * width + c]};
      count += isStored(block, r * width + c);
    }
    count = sortAndSum({incoming.data(), count});
    if (count > 0) mergeIntoRow(block.rows[r], {incoming.data(), count});
  }
}

void SparseMatCore::mergeIntoRow(int i, std::span<Entry> incoming) {
  resize(i + 1, incoming.back().column + 1);
  consolidate_row(i);
  consolidated_ = false;
  const SparseRow added = unpack().merge(i, incoming);
  for (const Entry& entry : added) usedColumns_[entry.column] = true;
  nnonzeros_ += added.size();
}

void SparseMatCore::consolidate_row(int i) {
  checkedIndex(i, nrows_);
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
  consolidated_ = true;
}

void SparseMatCore::beginFill(const SparsityPattern& pattern) {
  view_.reset();
  growing_.reset();
  nrows_ = pattern.nrows();
  nnonzeros_ = 0;
  consolidated_ = false;
  usedColumns_.clear();
  rowStarts_.resize(nrows_ + std::size_t{1});
  packed_.resize(pattern.size());
  filled_.resize(pattern.size());
  rowStarts_.back() = pattern.size();
  // Each row's entries are first touched by the thread that fills them.
  parallelRanges(nrows_, 1024, [&](std::size_t begin, std::size_t end) {
    for (auto i = static_cast<int>(begin); i < static_cast<int>(end); ++i) {
      rowStarts_[i] = pattern.rowStart(i);
      if (pattern.rowLength(i) == 0) continue;
      Entry* entry = &packed_[rowStarts_[i]];
      for (const int column : pattern.columns(pattern.group(i))) *entry++ = {column, 0.0};
      std::fill_n(filled_.begin() + rowStarts_[i], pattern.rowLength(i), false);
    }
  });
}

void SparseMatCore::endFill() {
  std::vector<std::size_t> kept(nrows_ + std::size_t{1});
  parallelFor(nrows_, 1024, [&](std::size_t i) {
    kept[i + 1] =
        std::count(filled_.begin() + rowStarts_[i], filled_.begin() + rowStarts_[i + 1], true);
  });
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
  rowStarts_ = std::move(kept);
  filled_.clear();
  filled_.shrink_to_fit();
  nnonzeros_ = rowStarts_.back();
  consolidated_ = true;

  while (nrows_ > 0 && row(nrows_ - 1).empty()) --nrows_;
  rowStarts_.resize(nrows_ + std::size_t{1});
  int ncols = 0;
  for (int i = 0; i < nrows_; ++i) {
    if (!row(i).empty()) ncols = std::max(ncols, row(i).back().column + 1);
  }
  usedColumns_.assign(ncols, false);
  parallelFor(nrows_, 1024, [&](std::size_t i) {
    for (const Entry& entry : row(static_cast<int>(i))) {
      std::atomic_ref(usedColumns_[entry.column]).store(true, std::memory_order_relaxed);
    }
  });
}

GrowingRows& SparseMatCore::unpack() {
  if (growing_) return *growing_;
  ownStorage();
  auto rows = std::make_unique<GrowingRows>();
  rows->resize(nrows_);
  for (int i = 0; i < nrows_; ++i) rows->append(i, row(i));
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
  growing_.reset();
}

void SparseMatCore::consolidatePackedRows() {
  std::size_t end = 0;
  for (int i = 0; i < nrows_; ++i) {
    const std::span<Entry> entries = writableRow(i);
    const std::size_t count = sortAndSum(entries);
    if (end < rowStarts_[i]) std::copy_n(entries.begin(), count, packed_.begin() + end);
    rowStarts_[i] = end;
    end += count;
  }
  rowStarts_.back() = nnonzeros_ = end;
  packed_.resize(end);
  packed_.shrink_to_fit();
}

}  // namespace zem

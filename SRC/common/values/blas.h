// The BLAS and LAPACK routines that the libraries call, with their Fortran interfaces.
//
// Each character argument has its length appended to the argument list. An illegal argument, such
// as a leading dimension of zero, may end the process, so callers check shapes first.
#pragma once

#include <cstddef>

extern "C" {
void daxpy_(const int* n, const double* a, const double* x, const int* incx, double* y,
            const int* incy);
void dscal_(const int* n, const double* a, double* x, const int* incx);
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy, std::size_t transLength);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, std::size_t transaLength,
            std::size_t transbLength);
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* pivots, double* b,
            const int* ldb, int* info);
void dsytrf_(const char* uplo, const int* n, double* a, const int* lda, int* pivots, double* work,
             const int* lwork, int* info, std::size_t uploLength);
void dsytri_(const char* uplo, const int* n, double* a, const int* lda, const int* pivots,
             double* work, int* info, std::size_t uploLength);
}

namespace zem::blas {

// Arguments go by address, constants too.
inline constexpr int unitStride = 1;
inline constexpr double zero = 0, one = 1;

/// `size` as the routines' integer. Throws ErrProgrammingError if it does not fit.
int count(std::size_t size);

}  // namespace zem::blas

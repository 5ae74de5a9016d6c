# Replicate groups: against the table tool's -groups output on the same
# files (fixtures/groups_*.expected, by tools/make-fixtures.sh) and against
# edgeR's values stored in fixtures/dispersion_* (copies of tests/data/
# dispersion, made by tests/tools/edger_dispersion.R with Debian's edgeR:
# estimateCommonDisp, estimateTagwiseDisp, exactTest, to 17 digits).

read_case <- function(name) {
  t <- read_counts(paste0("dispersion_", name, ".tsv"))
  meta <- strsplit(readLines(fixture(paste0("dispersion_", name, ".meta"))), " ")
  meta <- stats::setNames(lapply(meta, `[`, -1), vapply(meta, `[`, "", 1))
  counts <- as.matrix(t[, !grepl("^(pseudo_|tagwise|p_)", names(t))])
  group <- as.integer(meta$groups)
  list(counts = counts, want = t, group = group,
       groups = list(colnames(counts)[group == 1], colnames(counts)[group == 2]),
       common = as.numeric(meta$common_dispersion), sizes = as.numeric(meta$sizes))
}

relative <- function(got, want) ifelse(got == want, 0, abs(got - want) / abs(want))

test_that("groups of a matrix are the table tool's -groups, byte for byte", {
  c3 <- read_case("three_three")
  expect_tool_output(quorvel_table(c3$counts, groups = c3$groups, threads = 2),
                     "groups_three_three.expected")
  c24 <- read_case("two_four")
  expect_tool_output(quorvel_table(c24$counts, groups = c24$groups, dispersion = "common",
                                   fdr = 0.1, min_count = 10, threads = 1),
                     "groups_two_four.expected")
  tmm <- read_case("three_three_tmm")
  r <- quorvel_table(tmm$counts, groups = list(1:3, 4:6), norm = "tmm", dispersion = 0.15)
  expect_tool_output(r, "groups_three_three_tmm.expected")
  expect_true(is.na(attr(r, "common_dispersion")))
})

# The worst relative error of the p-values against edgeR's, over the items
# it enumerates (group sums <= 900) where it doubles the tail ours is on
# (elsewhere, near p = 1 for groups of unequal sizes, it says 1).
worst_of <- function(r, want, group) {
  s <- r$x + r$y
  same_side <- (r$x <= s * sum(group == 1) / length(group)) == (r$p_upper < r$p_lower) |
    r$p_upper == r$p_lower
  enumerated <- s <= 900 & same_side
  expect_gt(sum(enumerated), nrow(r) / 2)
  expect_true(all(want[s <= 900 & !same_side] == 1))
  max(relative(r$p_two_sided, want)[enumerated])
}

# The library's estimates against edgeR's (3.3e-10 and 1e-6 measured in the
# library's tests), and the p-values.
test_that("a DGEList's first two groups: edgeR's exactTest at its dispersions", {
  skip_if_not_installed("edgeR")
  for (name in c("three_three", "two_four", "three_three_tmm")) {
    k <- read_case(name)
    d <- edgeR::DGEList(k$counts, group = factor(k$group))
    if (name == "three_three_tmm") d <- edgeR::calcNormFactors(d)
    estimated <- quorvel_table(d, threads = 1)  # no dispersions in d: estimated here
    expect_lt(relative(attr(estimated, "common_dispersion"), k$common), 1e-8)
    expect_lt(max(relative(estimated$dispersion, k$want$tagwise)), 1e-6)
    expect_lt(max(relative(attr(estimated, "sizes"), k$sizes)), 1e-12)
    expect_lt(worst_of(estimated, k$want$p_tagwise, k$group), 1e-8)
    # with edgeR's own estimates in d: those are used, item by item
    d$common.dispersion <- k$common
    common <- quorvel_table(d, threads = 1)
    expect_identical(common$dispersion, rep(k$common, nrow(k$counts)))
    expect_lt(worst_of(common, k$want$p_common, k$group), 1e-8)
    d$tagwise.dispersion <- k$want$tagwise
    tagwise <- quorvel_table(d, threads = 1)
    expect_identical(tagwise$dispersion, k$want$tagwise)
    expect_lt(worst_of(tagwise, k$want$p_tagwise, k$group), 1e-9)
    expect_identical(quorvel_table(d, dispersion = "common", threads = 1)$p_two_sided,
                     common$p_two_sided)
  }
})

# edgeR estimates from every group of a DGEList and compares the first two
# (the library's tests hold the common dispersion to 1e-8 and the p-values
# at it to 3e-8 with three groups, 6.5e-9 and 2.1e-8 measured).
test_that("a DGEList's further groups serve the estimates; its first two are compared", {
  skip_if_not_installed("edgeR")
  k <- read_case("three_groups")
  d <- edgeR::DGEList(k$counts, group = factor(k$group))
  r <- quorvel_table(d, threads = 1)
  expect_identical(attr(r, "groups"), c("1", "2"))
  expect_lt(relative(attr(r, "common_dispersion"), k$common), 1e-8)
  expect_lt(max(relative(r$dispersion, k$want$tagwise)), 1e-6)
  expect_lt(worst_of(r, k$want$p_tagwise, k$group[k$group <= 2]), 1e-8)
  common <- quorvel_table(d, dispersion = "common", threads = 1)
  expect_lt(worst_of(common, k$want$p_common, k$group[k$group <= 2]), 3e-8)
  # the first two groups alone estimate another common dispersion
  two <- quorvel_table(k$counts, groups = k$groups, threads = 1)
  expect_gt(relative(attr(two, "common_dispersion"), k$common), 1e-3)
})

test_that("groups are refused clearly", {
  k <- read_case("three_three")
  expect_error(quorvel_table(k$counts, groups = list(c("a1", "a2"), c("a1", "b4"))),
               "column \"a1\" is in both groups")
  expect_error(quorvel_table(k$counts, groups = list(c("a1", "a2"), "zz")),
               "group 2's \"zz\": no such column in the table \\(its columns: a1, a2, a3, b4, b5, b6\\)")
  expect_error(quorvel_table(k$counts, groups = list("a1", c("b4", "b5"))),
               "group 1 has one library, so its variation cannot be estimated: give a dispersion")
  expect_error(quorvel_table(k$counts, groups = list(character(0), c("b4", "b5"))),
               "groups: group 1 has no columns")
  expect_error(quorvel_table(k$counts, groups = list(c("a1", "a2"), c("b4", NA))),
               "groups: group 2 has no columns")
  empty <- k$counts
  empty[, "b5"] <- 0L
  expect_error(quorvel_table(empty, groups = list(c("a1", "a2"), c("b4", "b5"))),
               "library \"b5\" counts nothing")
  expect_error(quorvel_table(k$counts, groups = k$groups, dispersion = -1), "above 0")
  expect_error(quorvel_table(k$counts, columns = c("a1", "b4"), groups = k$groups),
               "columns or groups, not both")
})

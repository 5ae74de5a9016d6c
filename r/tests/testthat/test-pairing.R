# How quorvel_table() pairs and selects the items of two libraries: named
# vectors by name, columns by name, number or factor label, never one column
# twice; summary lines of counting programs left out; featureCounts'
# annotation columns warned of. The expected values are those of the same
# items given in one order (the table tool's fixture).

items <- read_counts("items.tsv")
ids <- rownames(items)

test_that("two named vectors are paired by name, whatever their order", {
  x <- setNames(items$ctrl, ids)
  y <- setNames(items$treat, ids)
  shuffled <- rev(seq_along(ids))
  expect_tool_output(quorvel_table(x, y[shuffled], significance = 0.05, threads = 1),
                     "items_sig.expected")
  expect_identical(quorvel_table(x, y[shuffled], threads = 1),
                   quorvel_table(x, y, threads = 1))
  # one side without names: by position
  expect_tool_output(quorvel_table(x, unname(y), significance = 0.05, threads = 1),
                     "items_sig.expected")
})

test_that("names that differ, or repeat, are refused", {
  x <- c(a = 1, b = 2, c = 3)
  cases <- list(
    list(y = c(a = 1, b = 2, d = 3), error = "the name \"c\" is in x but not in y"),
    list(y = c(a = 1, b = 2), error = "the name \"c\" is in x but not in y"),
    list(y = c(a = 1, b = 2, c = 3, d = 4), error = "the name \"d\" is in y but not in x"),
    list(y = c(a = 1, b = 2, b = 3), error = "y has the name \"b\" more than once")
  )
  for (case in cases)
    expect_error(quorvel_table(x, case$y, threads = 1), case$error, fixed = TRUE)
})

test_that("columns given as a factor select by their labels", {
  counts <- read_counts("matrix.tsv")
  # the levels sort as c("ctrl", "treat"): codes 1 and 2 are other columns
  sheet <- data.frame(sample = c("ctrl", "treat"), stringsAsFactors = TRUE)
  expect_identical(levels(sheet$sample), c("ctrl", "treat"))
  expect_false(identical(colnames(counts)[1:2], c("ctrl", "treat")))
  expect_tool_output(quorvel_table(as.matrix(counts), columns = sheet$sample,
                                   significance = 0.05, threads = 1), "matrix_sig.expected")
  expect_tool_output(quorvel_table(counts, columns = sheet$sample, significance = 0.05,
                                   threads = 1), "matrix_sig.expected")
})

test_that("the same column for both libraries is refused", {
  counts <- read_counts("matrix.tsv")
  cases <- list(c("ctrl", "ctrl"), c(2, 2), list("ctrl", 2))
  for (columns in cases) {
    expect_error(quorvel_table(counts, columns = columns, threads = 1),
                 "columns: library 1 and library 2 are the same column (\"ctrl\")", fixed = TRUE)
    expect_error(quorvel_table(as.matrix(counts), columns = columns, threads = 1),
                 "the same column", fixed = TRUE)
  }
})

test_that("summary lines of htseq-count and STAR are left out, with a warning", {
  x <- setNames(items$ctrl, ids)
  y <- setNames(items$treat, ids)
  star <- c(N_unmapped = 900000, N_multimapping = 4000, N_noFeature = 70000,
            N_ambiguous = 300)
  htseq <- c(`__no_feature` = 80000, `__alignment_not_unique` = 5000)
  expect_warning(
    result <- quorvel_table(c(star, x, htseq), c(star * 2, y, htseq), significance = 0.05,
                            threads = 1),
    paste("left out 6 summary lines of the counting program (N_unmapped, N_multimapping,",
          "N_noFeature, N_ambiguous, __no_feature, __alignment_not_unique)"), fixed = TRUE)
  expect_tool_output(result, "items_sig.expected")
  # in a data frame's row names too; names that merely look alike are items
  frame <- data.frame(a = c(5, 1, 3), b = c(2, 4, 6),
                      row.names = c("N_unmapped", "N_unmapped2", "__ambiguous_gene"))
  expect_warning(r <- quorvel_table(frame, threads = 1), "left out 1 summary line ")
  expect_identical(r$id, c("N_unmapped2", "__ambiguous_gene"))
})

test_that("an annotation column of featureCounts is taken with a warning", {
  counts <- data.frame(Length = c(1500, 2200, 800), s1 = c(5, 10, 0), s2 = c(7, 3, 1),
                       row.names = c("g1", "g2", "g3"))
  expect_warning(quorvel_table(counts, columns = c("Length", "s2"), threads = 1),
                 "library 1's column 1 is named Length, as featureCounts names an annotation column, not counts",
                 fixed = TRUE)
  expect_warning(quorvel_table(counts, columns = c("s1", "s2"), threads = 1), NA)
})

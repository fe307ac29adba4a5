/*
 * Builds a table block from a table element. table() keeps a builder on its own stack and points
 * m_table at it while the children are walked; startRow, cell and endRow reach the builder through
 * that pointer and must not run without it. Cells are placed column by column, with empty ones
 * where a cell above spans down, and the finished grid is evened out before it is appended to
 * m_target.
 */
#include "widgets/article_content_converter.h"

#include "widgets/article_content_runs.h"
#include "widgets/article_content_tree.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace ArticleContent::detail {

void Converter::table(GumboNode *node)
{
    flush();
    TableBuilder builder;
    builder.block.type = Block::Table;
    builder.block.marginTop = builder.block.marginBottom = kBaseSize;
    builder.block.align = m_align;
    m_table = &builder;
    const Context savedContext = std::exchange(m_context, {});
    walkChildren(node);
    // A cell found outside any row opens one that nothing else closes. This needs m_table, so it
    // comes before the reset.
    endRow();
    m_context = savedContext;
    m_table = nullptr;
    // Cells and the caption collect their text apart, so what is left here stood outside them. It
    // is flushed after the grid is appended.
    QList<Run> stray = std::exchange(m_runs, {});
    m_lastWasSpace = false;
    m_atLineStart = true;

    Block &grid = builder.block;
    bool shows = false;
    for (const TableRow &row : grid.rows)
        for (const TableCell &cell : row.cells) {
            grid.columns = std::max(grid.columns, cell.column + cell.span);
            shows = shows || !isBlank(cell.runs);
        }
    if (shows) {
        // Short rows are filled out so that every row draws its borders.
        grid.rows.removeIf([](const TableRow &row) { return row.cells.isEmpty(); });
        for (TableRow &row : grid.rows) {
            // Rows without cells are gone by now, so there is a last one. It is copied because
            // appending may move the cells in memory.
            const TableCell last = row.cells.constLast();
            for (int column = last.column + last.span; column < grid.columns; ++column)
                row.cells.append(emptyCell(column, last.header));
        }
        // Without a set direction, a table that has no strong character, such as one of digits
        // alone, runs right to left.
        grid.rightToLeft = m_dir ? m_dir == 2 : firstStrong(grid) != 1;
        m_target->append(grid);
    }
    trimBreaks(stray);
    if (!isBlank(stray)) {
        m_runs = stray;
        flush();
    }
}

TableCell Converter::emptyCell(int column, bool header)
{
    TableCell cell;
    cell.column = column;
    cell.header = header;
    return cell;
}

void Converter::tableContent(GumboNode *node, const QString &tag)
{
    TableBuilder &t = *m_table;
    if (tag == u"caption") {
        // The text gathered so far is set aside, so that the caption does not mix with it.
        QList<Run> saved = std::exchange(m_runs, {});
        m_atLineStart = true;
        walkChildren(node);
        QList<Run> caption = std::exchange(m_runs, saved);
        trimBreaks(caption);
        if (!isBlank(caption))
            t.block.caption = caption;
    } else if (tag == u"thead") {
        const bool saved = std::exchange(t.inHead, true);
        walkChildren(node);
        t.inHead = saved;
    } else if (tag == u"tr") {
        startRow();
        walkChildren(node);
        endRow();
    } else if (tag == u"td" || tag == u"th") {
        cell(node, tag);
    } else if (tag != u"colgroup" && tag != u"col") {
        walkChildren(node);
    }
}

void Converter::startRow()
{
    TableBuilder &t = *m_table;
    endRow();
    t.block.rows.append(TableRow());
    t.rowOpen = true;
    t.column = 0;
    // `cover` counts, per column, the rows below that are still spanned. The copy is taken before
    // the countdown, and spans that start in this row change only `cover`. A rowspan of 3 stores
    // 2: the next two rows see 2 and 1, the third sees 0.
    t.rowCover = t.cover;
    for (int &rows : t.cover)
        rows = std::max(0, rows - 1);
}

// Columns of the current row that a cell above spans into.
void Converter::skipCovered(qsizetype upTo)
{
    TableBuilder &t = *m_table;
    while (t.column < upTo && t.column < t.rowCover.size() && t.rowCover[t.column] > 0) {
        t.block.rows.last().cells.append(emptyCell(t.column, false));
        ++t.column;
    }
}

void Converter::endRow()
{
    TableBuilder &t = *m_table;
    // startRow and table() call this whether or not a row is open.
    if (!t.rowOpen)
        return;
    for (; t.column < t.rowCover.size(); ++t.column)
        if (t.rowCover[t.column] > 0)
            t.block.rows.last().cells.append(emptyCell(t.column, false));
    t.rowOpen = false;
}

void Converter::cell(GumboNode *node, const QString &tag)
{
    TableBuilder &t = *m_table;
    if (!t.rowOpen)
        startRow();
    skipCovered(kMaxColumns);
    if (t.column >= kMaxColumns)
        return;
    TableCell cell;
    cell.header = tag == u"th" || t.inHead;
    cell.column = t.column;
    // A missing or unreadable colspan reads as 0 and becomes 1. The return above keeps the upper
    // bound at 1 or more, which std::clamp needs.
    cell.span = std::clamp(attribute(node, "colspan").trimmed().toInt(), 1, kMaxColumns - t.column);
    cell.align = alignOf(node, tag, AlignStart);
    const int rowSpan = std::clamp(attribute(node, "rowspan").trimmed().toInt(), 1, 1000);
    if (t.cover.size() < cell.column + cell.span)
        t.cover.resize(cell.column + cell.span);
    // The larger count stays, so a short cell laid over a column does not cut off a longer span
    // from above.
    for (int column = cell.column; column < cell.column + cell.span; ++column)
        t.cover[column] = std::max(t.cover[column], rowSpan - 1);
    t.column += cell.span;

    QList<Run> saved = std::exchange(m_runs, {});
    m_lastWasSpace = false;
    m_atLineStart = true;
    t.inCell = true;
    // Bold is a count, so bold markup inside a header cell can end without ending the header's
    // own.
    if (cell.header)
        ++m_bold;
    walkChildren(node);
    if (cell.header)
        --m_bold;
    t.inCell = false;
    cell.runs = std::exchange(m_runs, saved);
    m_lastWasSpace = false;
    m_atLineStart = true;
    trimBreaks(cell.runs);
    linkBareAddresses(cell.runs);
    t.block.rows.last().cells.append(cell);
}

} // namespace ArticleContent::detail

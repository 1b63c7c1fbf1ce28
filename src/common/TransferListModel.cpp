/*
 * Keeps the transfer list in one vector of rows, each a name plus an optional index into a shared
 * list of folder texts, and offers them to views as a flat table. Column 0 shows the full path and
 * any other column the marker text, under the headers given to setColumns. Each change is wrapped
 * in its matching begin/end or dataChanged notification so attached views stay in step.
 */
#include "common/TransferListModel.h"

#include <stdexcept>

namespace carvelo {

TransferListModel::TransferListModel(QObject* parent) : QAbstractTableModel(parent) {}

void TransferListModel::setColumns(const QStringList& headers) {
    beginResetModel();
    m_headers = headers;
    endResetModel();
}

int TransferListModel::append(const QString& text) {
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.push_back(Row{text, -1, Marker::None});
    endInsertRows();
    return row;
}

void TransferListModel::appendRows(const QString& folder, const QStringList& names, Marker marker) {
    if (names.isEmpty())
        return;
    // Each call adds one folder entry that all its names share, and an empty call adds none.
    const auto folderIndex = static_cast<qint32>(m_folders.size());
    m_folders.append(folder);
    const int first = count();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(names.size()) - 1);
    for (const QString& name : names)
        m_rows.push_back(Row{name, folderIndex, marker});
    endInsertRows();
}

QString TransferListModel::text(int row) const {
    const Row& r = m_rows.at(static_cast<size_t>(row));
    // A folder row joins its folder text and its name: folder "C:\Pics\" and name "a.jpg" give
    // "C:\Pics\a.jpg".
    return r.folder < 0 ? r.name : m_folders.at(r.folder) + r.name;
}

void TransferListModel::setMarker(int row, Marker marker) {
    if (row < 0 || row >= count())
        throw std::out_of_range("Invalid row");
    m_rows[static_cast<size_t>(row)].marker = marker;
    // Only column 1 shows the marker, so views are told of the change only when that column
    // exists.
    if (columnCount() > 1)
        emit dataChanged(index(row, 1), index(row, 1));
}

void TransferListModel::removeAt(int row) {
    if (row < 0 || row >= count())
        throw std::out_of_range("Invalid row");
    beginRemoveRows(QModelIndex(), row, row);
    // m_folders is left as is, so the folder indices of the remaining rows stay valid.
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void TransferListModel::clear() {
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    // Releases the room reserveRows may have taken for a large scan.
    m_rows.shrink_to_fit();
    m_folders.clear();
    endResetModel();
}

QString TransferListModel::markerToText(Marker marker) {
    switch (marker) {
    case Marker::IsFile:
        return QStringLiteral("Is File");
    case Marker::IsFolder:
        return QStringLiteral("Is Folder");
    case Marker::None:
        break;
    }
    return QString();
}

int TransferListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int TransferListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_headers.size());
}

QVariant TransferListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    if (role != Qt::DisplayRole)
        return QVariant();
    return index.column() == 0 ? QVariant(text(index.row()))
                               : QVariant(markerToText(marker(index.row())));
}

QVariant TransferListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace carvelo

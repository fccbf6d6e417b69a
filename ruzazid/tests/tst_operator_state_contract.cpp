// The operator state's meta-object is the interface's whole contract: every
// property, invokable and signal the documents use, with its type, notify
// signal and access, checked against the contract as documented.
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QSet>
#include <QtTest>

#include "operator_state_contract_tables.h"
#include "state/zarn_qt_quick_operator_state.h"

using zarn::qtquick::ZarnQtQuickOperatorState;

namespace {

// The static meta-object needs no instance, so none of these tests constructs an operator state.
const QMetaObject& stateMeta() { return ZarnQtQuickOperatorState::staticMetaObject; }

// The meta-object's name for a documented type: the audio buffer outputs of
// newer Qt are our route's tap, a plain object; unsigned 64-bit is qulonglong.
QByteArray metaTypeName(const char* documented) {
  const QByteArray type(documented);
  if (type == "QAudioBufferOutput*") return "QObject*";
  if (type == "quint64") return "qulonglong";
  return type;
}

// Starts at the class's own offset, which leaves out what it inherits, such as QObject's
// objectName. The result is keyed by name and has no order.
QHash<QByteArray, QMetaProperty> ownProperties() {
  QHash<QByteArray, QMetaProperty> properties;
  for (int i = stateMeta().propertyOffset(); i < stateMeta().propertyCount(); ++i) {
    const QMetaProperty property = stateMeta().property(i);
    properties.insert(property.name(), property);
  }
  return properties;
}

// Keeps the order of the meta-object, which signalsInOrder compares. Inherited methods, such as
// QObject's destroyed and deleteLater, lie below the offset and are left out.
QList<QMetaMethod> ownMethods(QMetaMethod::MethodType type) {
  QList<QMetaMethod> methods;
  for (int i = stateMeta().methodOffset(); i < stateMeta().methodCount(); ++i) {
    if (stateMeta().method(i).methodType() == type) methods.append(stateMeta().method(i));
  }
  return methods;
}

// The properties whose type the contract spells out one by one. rowListsAreVariantLists leaves
// them out of its general rule, since namedTypes checks them.
QSet<QByteArray> namedTypeProperties() {
  QSet<QByteArray> names;
  for (const auto& typed : contract::kNamedTypes)
    for (const char* name : typed.names) names.insert(name);
  for (const char* name : contract::kObjectProperties) names.insert(name);
  for (const auto& typed : contract::kObjectTypes)
    for (const char* name : typed.names) names.insert(name);
  return names;
}

}  // namespace

class OperatorStateContractTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row carries the family's index rather than its contents; the test looks the family up
  // again.
  void everyFamilyPropertyExists_data() {
    QTest::addColumn<int>("family");
    for (int i = 0; i < static_cast<int>(contract::kFamilies.size()); ++i)
      QTest::addRow("%s", contract::kFamilies[i].name) << i;
  }

  void everyFamilyPropertyExists() {
    QFETCH(int, family);
    const auto properties = ownProperties();
    for (const char* name : contract::kFamilies[family].properties)
      QVERIFY2(properties.contains(name), name);
  }

  // The reverse of everyFamilyPropertyExists: nothing may exist that is not documented. A name
  // listed in two families collapses in the set, so the first count also fails on a duplicate. A
  // new property needs both a family entry and a higher kPropertyCount.
  void noPropertyOutsideTheFamilies() {
    QSet<QByteArray> documented;
    for (const auto& family : contract::kFamilies)
      for (const char* name : family.properties) documented.insert(name);
    QCOMPARE(documented.size(), contract::kPropertyCount);
    const auto properties = ownProperties();
    QCOMPARE(properties.size(), contract::kPropertyCount);
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
      QVERIFY2(documented.contains(it.key()), it.key().constData());
  }

  void namedTypes_data() {
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QByteArray>("type");
    for (const auto& typed : contract::kNamedTypes)
      for (const char* name : typed.names) QTest::addRow("%s", name) << QByteArray(name) << metaTypeName(typed.type);
    for (const char* name : contract::kObjectProperties) QTest::addRow("%s", name) << QByteArray(name) << QByteArray("QObject*");
    for (const auto& typed : contract::kObjectTypes)
      for (const char* name : typed.names) QTest::addRow("%s", name) << QByteArray(name) << QByteArray(typed.type);
  }

  void namedTypes() {
    QFETCH(QByteArray, property);
    QFETCH(QByteArray, type);
    const auto properties = ownProperties();
    // Checked first, so that a missing property is reported as missing and not as one with an
    // empty type name.
    QVERIFY(properties.contains(property));
    QCOMPARE(QByteArray(properties.value(property).typeName()), type);
  }

  void typeCounts() {
    QHash<QByteArray, int> expected;
    // Added up rather than assigned, because metaTypeName can fold two documented types into one:
    // a count for QAudioBufferOutput* lands on QObject* together with that type's own.
    for (const auto& count : contract::kTypeCounts) expected[metaTypeName(count.type)] += count.count;
    expected["ZarnLyricProjection*"] = 1;
    expected["ZarnRemoteAccess*"] = 1;
    QHash<QByteArray, int> actual;
    const auto properties = ownProperties();
    for (const QMetaProperty& property : properties) ++actual[property.typeName()];
    // Comparing the whole hashes fails on a wrong count and also on a type that only one side has.
    QCOMPARE(actual, expected);
  }

  // Every list whose name ends in Rows is a variant list, but diagnosticsRows
  // (maximumVisibleSongSearchRows is a count, not a list).
  void rowListsAreVariantLists() {
    const auto properties = ownProperties();
    const QSet<QByteArray> named = namedTypeProperties();
    int rowLists = 0;
    for (const QMetaProperty& property : properties) {
      const QByteArray name = property.name();
      // Passes over names with another ending, properties whose type is listed by name, and the
      // maximum, which is a number despite its ending.
      if (!name.endsWith("Rows") || named.contains(name) || name.startsWith("maximum")) continue;
      ++rowLists;
      QVERIFY2(QByteArray(property.typeName()) == "QVariantList", name.constData());
    }
    // Guards the filter above: if it let nothing through, the loop would pass without checking a
    // single property. A new row list raises this number.
    QCOMPARE(rowLists, 27);
    QCOMPARE(QByteArray(properties.value("diagnosticsRows").typeName()), QByteArray("QStringList"));
  }

  // Checks both directions: a listed property must be constant, without notify signal and not
  // writable, and an unlisted one must not be constant and must have a notify signal.
  void constants() {
    const QSet<QByteArray> constants = [] {
      QSet<QByteArray> names;
      for (const char* name : contract::kConstants) names.insert(name);
      return names;
    }();
    QCOMPARE(constants.size(), 30);
    const auto properties = ownProperties();
    for (const QMetaProperty& property : properties) {
      const bool constant = constants.contains(property.name());
      QVERIFY2(property.isConstant() == constant, property.name());
      QVERIFY2(property.hasNotifySignal() == !constant, property.name());
      if (constant) QVERIFY2(!property.isWritable(), property.name());
    }
  }

  // Properties with a signal of their own come first. Constants are then marked as listed without
  // getting a row, since they notify nothing. Whatever the families still have left is expected to
  // notify through changed, so a new property with its own signal needs an entry in
  // kNotifySignals.
  void notifySignals_data() {
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QByteArray>("notify");
    QSet<QByteArray> listed;
    for (const auto& notify : contract::kNotifySignals) {
      for (const char* name : notify.properties) {
        QTest::addRow("%s", name) << QByteArray(name) << QByteArray(notify.signal);
        listed.insert(name);
      }
    }
    for (const char* name : contract::kConstants) listed.insert(name);
    for (const auto& family : contract::kFamilies)
      for (const char* name : family.properties)
        if (!listed.contains(name)) QTest::addRow("%s", name) << QByteArray(name) << QByteArray("changed");
  }

  void notifySignals() {
    QFETCH(QByteArray, property);
    QFETCH(QByteArray, notify);
    const auto properties = ownProperties();
    QVERIFY(properties.contains(property));
    QCOMPARE(properties.value(property).notifySignal().name(), notify);
  }

  // Only the total is compared, so a failure does not name the property whose access changed.
  void writableCount() {
    int writable = 0;
    const auto properties = ownProperties();
    for (const QMetaProperty& property : properties) writable += property.isWritable() ? 1 : 0;
    QCOMPARE(writable, contract::kWritableCount);
  }

  // Compared as lists, so moving a signal's declaration fails as surely as removing one or
  // changing its parameters.
  void signalsInOrder() {
    QList<QByteArray> actual;
    for (const QMetaMethod& signal : ownMethods(QMetaMethod::Signal)) actual.append(signal.methodSignature());
    QList<QByteArray> expected;
    for (const char* signature : contract::kSignals) expected.append(signature);
    QCOMPARE(actual, expected);
  }

  void invokables() {
    const auto methods = ownMethods(QMetaMethod::Method);
    // Overloads count one by one, and so does each form of a method with default arguments: one
    // with a single default is two methods but one name. That is why the method count and the name
    // count are separate constants.
    QCOMPARE(methods.size(), contract::kInvokableCount);
    QSet<QByteArray> names;
    for (const QMetaMethod& method : methods) {
      QCOMPARE(method.access(), QMetaMethod::Public);
      names.insert(method.name());
    }
    QCOMPARE(names.size(), contract::kInvokableNameCount);
    QSet<QByteArray> documented;
    for (const auto& family : contract::kFamilies)
      for (const char* name : family.invokables) documented.insert(name);
    // Set equality covers both an undocumented invokable and a documented one that does not exist.
    QCOMPARE(names, documented);
    // A public slot would also be callable from the documents but has its own method type, so the
    // counts above would not notice it.
    QVERIFY(ownMethods(QMetaMethod::Slot).isEmpty());
  }
};

QTEST_MAIN(OperatorStateContractTest)
#include "tst_operator_state_contract.moc"

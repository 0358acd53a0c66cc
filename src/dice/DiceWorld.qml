import QtQuick
import QtQuick3D
import QtQuick3D.Physics
import Hearthlark.Dice

// The 3D dice over the whole stage, seen from straight above: one scene unit is one pixel of the
// stage, the origin at its centre. The renderer sets the dice and runs the physics while they fly.
View3D {
    id: world
    objectName: "diceWorld"
    anchors.fill: parent
    property var dice: []
    property color pipColor: "#15171c"
    property color bodyColor: "#d9a846"
    property color outlineColor: "#d9a846"
    property alias running: physics.running

    // The dice as they fly, in throw order.
    function bodies() {
        const out = []
        for (let i = 0; i < thrown.count; ++i)
            out.push(thrown.objectAt(i))
        return out
    }

    environment: SceneEnvironment {
        backgroundMode: SceneEnvironment.Transparent
    }

    OrthographicCamera {
        position: Qt.vector3d(0, 1000, 0)
        eulerRotation.x: -90
        clipNear: 1
        clipFar: 2000
    }

    DirectionalLight {
        eulerRotation: Qt.vector3d(-60, -30, 0)
        brightness: 0.9
        castsShadow: true
        shadowFactor: 40
    }
    DirectionalLight {
        eulerRotation.x: -90
        brightness: 0.35
    }

    DynamicsWorld {
        id: physics
        running: false
        gravity: Qt.vector3d(0, -3000, 0)
        // One step per frame: a slow renderer (software, under load) would otherwise slow the throw.
        minTimestep: 1000 / 60
        maxTimestep: 1000 / 20
        typicalLength: 60
        typicalSpeed: 1500
        enableCCD: true
    }

    PhysicsMaterial {
        id: felt
        staticFriction: 0.8
        dynamicFriction: 0.6
        restitution: 0.2
    }

    // The table and the window's edges hold the dice in.
    StaticRigidBody {
        eulerRotation.x: -90
        physicsMaterial: felt
        collisionShapes: PlaneShape {}
    }
    Repeater3D {
        // Thick and tall, so that no step of a fast die carries it through or over.
        model: [
            { x: -world.width / 2 - 1000, z: 0, w: 2000, d: world.height + 4000 },
            { x: world.width / 2 + 1000, z: 0, w: 2000, d: world.height + 4000 },
            { x: 0, z: -world.height / 2 - 1000, w: world.width + 4000, d: 2000 },
            { x: 0, z: world.height / 2 + 1000, w: world.width + 4000, d: 2000 }
        ]
        delegate: StaticRigidBody {
            required property var modelData
            position: Qt.vector3d(modelData.x, 1000, modelData.z)
            physicsMaterial: felt
            collisionShapes: BoxShape { extents: Qt.vector3d(modelData.w, 2000, modelData.d) }
        }
    }

    Repeater3D {
        id: thrown
        model: world.dice
        delegate: DynamicRigidBody {
            id: die
            required property var modelData
            // Turns the numbers of a landed die so that the asked value lies on top.
            property quaternion faceTurn: Qt.quaternion(1, 0, 0, 0)
            position: modelData.position
            eulerRotation: modelData.rotation
            linearVelocity: modelData.velocity
            angularVelocity: modelData.spin
            physicsMaterial: felt
            collisionShapes: ConvexMeshShape { meshSource: shape.meshSource }
            Model {
                rotation: die.faceTurn
                castsShadows: true
                receivesShadows: true
                geometry: DieGeometry { id: shape; sides: die.modelData.sides }
                materials: PrincipledMaterial {
                    baseColorMap: Texture {
                        textureData: DieLabels {
                            sides: die.modelData.sides
                            pipColor: world.pipColor
                            bodyColor: world.bodyColor
                        }
                    }
                    roughness: 0.35
                    metalness: 0
                    specularAmount: 0.6
                }
            }
        }
    }
}

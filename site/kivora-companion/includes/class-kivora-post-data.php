<?php
/**
 * What the reader reads on every post: two image sizes for its lead picture
 * and cards, and the "kivora" object (counters and the republished source).
 */

defined( 'ABSPATH' ) || exit;

final class Kivora_Post_Data {

	const REACTIONS = array( 'like', 'love', 'haha', 'wow', 'sad', 'angry' );

	/** Counters are protected meta (leading underscore): no one edits them by hand. */
	const META_VIEWS  = '_kivora_views';
	const META_SHARES = '_kivora_shares';
	const META_REACTION_PREFIX = '_kivora_reaction_';

	/** The source is ordinary meta so that editors can set it from the editor's custom fields or over REST. */
	const META_SOURCE_URL  = 'kivora_source_url';
	const META_SOURCE_NAME = 'kivora_source_name';

	public static function init() {
		add_action( 'after_setup_theme', array( __CLASS__, 'image_sizes' ), 20 );
		add_action( 'init', array( __CLASS__, 'register_meta' ) );
		add_action( 'rest_api_init', array( __CLASS__, 'register_field' ) );
	}

	public static function image_sizes() {
		add_theme_support( 'post-thumbnails' );
		// 16:9 hard crops: the lead picture of the article screen and the gallery,
		// and the picture of cards and list tiles.
		add_image_size( 'kivora-lead', 1200, 675, true );
		add_image_size( 'kivora-card', 640, 360, true );
	}

	public static function register_meta() {
		$can_edit = function ( $allowed, $meta_key, $post_id ) {
			return current_user_can( 'edit_post', $post_id );
		};
		register_post_meta(
			'post',
			self::META_SOURCE_URL,
			array(
				'type'              => 'string',
				'single'            => true,
				'show_in_rest'      => true,
				'sanitize_callback' => 'esc_url_raw',
				'auth_callback'     => $can_edit,
				'description'       => 'Address of the source this post republishes.',
			)
		);
		register_post_meta(
			'post',
			self::META_SOURCE_NAME,
			array(
				'type'              => 'string',
				'single'            => true,
				'show_in_rest'      => true,
				'sanitize_callback' => 'sanitize_text_field',
				'auth_callback'     => $can_edit,
				'description'       => 'Name of the source this post republishes.',
			)
		);
	}

	public static function register_field() {
		$count = array(
			'type'    => 'integer',
			'minimum' => 0,
		);
		$reactions = array();
		foreach ( self::REACTIONS as $kind ) {
			$reactions[ $kind ] = $count;
		}
		register_rest_field(
			'post',
			'kivora',
			array(
				'get_callback' => array( __CLASS__, 'field_value' ),
				'schema'       => array(
					'description' => 'Counters and source of the post, for the Kivora reader.',
					'type'        => 'object',
					'context'     => array( 'view', 'edit', 'embed' ),
					'readonly'    => true,
					'properties'  => array(
						'views'       => $count,
						'shares'      => $count,
						'reactions'   => array(
							'type'       => 'object',
							'properties' => $reactions,
						),
						'source_url'  => array( 'type' => 'string' ),
						'source_name' => array( 'type' => 'string' ),
					),
				),
			)
		);
	}

	public static function field_value( $post ) {
		$id        = (int) $post['id'];
		$reactions = array();
		foreach ( self::REACTIONS as $kind ) {
			$reactions[ $kind ] = self::count( $id, self::META_REACTION_PREFIX . $kind );
		}
		return array(
			'views'       => self::count( $id, self::META_VIEWS ),
			'shares'      => self::count( $id, self::META_SHARES ),
			'reactions'   => $reactions,
			'source_url'  => (string) get_post_meta( $id, self::META_SOURCE_URL, true ),
			'source_name' => (string) get_post_meta( $id, self::META_SOURCE_NAME, true ),
		);
	}

	public static function count( $post_id, $key ) {
		return max( 0, (int) get_post_meta( $post_id, $key, true ) );
	}
}
